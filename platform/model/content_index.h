// Where the entries of a list that grows at the end (a media's data references and sample
// descriptions: a join adds one of each per input) are, by a hash of their content, so that
// finding an equal entry costs a lookup instead of a walk over the list. Every answer is checked
// against the list itself, so an index that fell out of step with it (the list was cut back or
// changed in place) costs at most a repeated entry, never a wrong one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvx {

class ContentIndex {
 public:
  /// The 1-based position of an entry of list equal to item (by same), adding item at the end
  /// when there is none. hash(entry) must agree with same.
  template <typename T, typename Hash, typename Same>
  std::uint32_t FindOrAdd(std::vector<T>& list, T item, Hash hash, Same same) {
    if (covered_ > list.size()) {  // cut back since: start over
      positions_.clear();
      covered_ = 0;
    }
    for (; covered_ < list.size(); ++covered_) positions_.emplace(hash(list[covered_]), covered_);
    const std::size_t key = hash(item);
    auto [from, to] = positions_.equal_range(key);
    for (auto it = from; it != to; ++it)
      if (it->second < list.size() && same(list[it->second], item))
        return std::uint32_t(it->second + 1);
    list.push_back(std::move(item));
    positions_.emplace(key, covered_++);
    return std::uint32_t(list.size());
  }

 private:
  std::unordered_multimap<std::size_t, std::size_t> positions_;
  std::size_t covered_ = 0;  // entries [0, covered_) of the list are indexed
};

}  // namespace tvx
