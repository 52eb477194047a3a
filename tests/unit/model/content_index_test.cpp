// Finding equal entries of a growing list by hash: every answer names an equal entry, whatever
// was done to the list behind the index's back.
#include "platform/model/content_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tvx {
namespace {

TEST(ContentIndex, FindsEqualEntriesAndAddsTheRest) {
  std::vector<std::string> list;
  ContentIndex index;
  auto same = [](const std::string& a, const std::string& b) { return a == b; };
  // A hash of few values, so that unequal entries share buckets.
  auto hash = [](const std::string& s) { return s.size() % 3; };
  auto findOrAdd = [&](const std::string& s) { return index.FindOrAdd(list, s, hash, same); };

  EXPECT_EQ(findOrAdd("a"), 1u);
  EXPECT_EQ(findOrAdd("bb"), 2u);
  EXPECT_EQ(findOrAdd("cc"), 3u);  // same bucket as "bb", not equal
  EXPECT_EQ(findOrAdd("a"), 1u);
  EXPECT_EQ(findOrAdd("cc"), 3u);
  EXPECT_EQ(list.size(), 3u);

  // Entries added, cut back and changed behind the index's back: answers still name equal
  // entries, and nothing equal is found where the list no longer holds it.
  std::mt19937 random(24);
  for (int step = 0; step < 2000; ++step) {
    const std::string item(1 + random() % 6, char('a' + random() % 3));
    switch (random() % 8) {
      case 0:
        list.push_back(item);
        break;
      case 1:
        if (!list.empty()) list.resize(random() % list.size());
        break;
      case 2:
        if (!list.empty()) list[random() % list.size()] = item;
        break;
      default: {
        const std::size_t before = list.size();
        const std::uint32_t at = findOrAdd(item);
        ASSERT_GE(at, 1u);
        ASSERT_LE(at, list.size());
        ASSERT_EQ(list[at - 1], item) << "step " << step;
        if (at == list.size() && list.size() == before + 1) continue;  // added
        ASSERT_EQ(list.size(), before);
      }
    }
  }
}

}  // namespace
}  // namespace tvx
