// A track's edit list keeps its total, and appending to it gives the list that inserting into a
// plain list gives, whatever was done to it in between.
#include "platform/model/track_edits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/edit/edit_list.h"
#include "unit/edit/movie_builder.h"

namespace tvx {
namespace {

using testing_movies::E;

TEST(TrackEdits, AppendsAndChangesAgreeWithAPlainList) {
  const EditScales scales{600, 600};
  std::mt19937 random(24);
  auto pick = [&](int n) { return std::int64_t(random() % unsigned(n)); };
  for (int round = 0; round < 20; ++round) {
    TrackEdits list = {E(600, 0), E(0, 5), E(300, -1)};  // as read: not normalized
    std::vector<Edit> plain = list.Vector();
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
      // A segment of one to three edits: media continuing the list's last media edit, other
      // media, or empty space.
      std::vector<Edit> segment;
      for (std::int64_t k = 0, n = 1 + pick(3); k < n; ++k) {
        const std::int64_t kind = pick(3);
        const std::int64_t lastEnd = plain.empty() || plain.back().mediaTime < 0
                                         ? 0
                                         : plain.back().mediaTime + plain.back().duration;
        segment.push_back(E(pick(4) * 100, kind == 0 ? lastEnd : kind == 1 ? pick(5000) : -1));
      }
      const std::int64_t total = TotalDuration(plain);
      switch (pick(10)) {
        case 0: {  // a change through the vector, as the flatten plan and the reader make them
          std::vector<Edit>& edits = list.Mutable();
          if (!edits.empty()) edits[std::size_t(pick(int(edits.size())))].duration += 7;
          plain = edits;
          break;
        }
        case 1: {  // inside the list
          const std::int64_t at = pick(int(total) + 1);
          InsertEditsAt(list, segment, at, scales);
          InsertEditsAt(plain, segment, at, scales);
          break;
        }
        default: {  // at its end or past it, as a join does
          const std::int64_t at = total + (pick(2) == 0 ? 0 : pick(500));
          InsertEditsAt(list, segment, at, scales);
          InsertEditsAt(plain, segment, at, scales);
        }
      }
      ASSERT_EQ(list.Vector(), plain);
      ASSERT_EQ(list.Duration(), TotalDuration(plain));
    }
  }
}

TEST(TrackEdits, EveryWayOfChangingTheListKeepsTheTotal) {
  TrackEdits list = {E(100, 0), E(50, -1)};
  EXPECT_EQ(list.Duration(), 150);
  list.push_back(E(25, 300));
  EXPECT_EQ(list.Duration(), 175);
  list[0].duration = 10;
  EXPECT_EQ(list.Duration(), 85);
  for (Edit& e : list) e.duration *= 2;
  EXPECT_EQ(list.Duration(), 170);
  list.back().duration = 1;
  EXPECT_EQ(list.Duration(), 121);
  list.pop_back();
  EXPECT_EQ(list.Duration(), 120);
  std::vector<Edit> other = {E(7, 0)};
  list.swap(other);
  EXPECT_EQ(list.Duration(), 7);
  list = std::vector<Edit>{E(3, 0), E(4, 0)};
  EXPECT_EQ(list.Duration(), 7);
  list.clear();
  EXPECT_EQ(list.Duration(), 0);
}

}  // namespace
}  // namespace tvx
