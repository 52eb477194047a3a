// A track's edit list, holding its total duration as well: a join asks for the movie's duration
// and appends at its end once per input, and summing a list that grows by an edit or two per
// input each time would make a join of many inputs cost the square of their number. Reading is
// as from a std::vector<Edit>; everything that changes the list goes through this class, and
// whatever hands out the edits to be changed (a non-const element, iterator or vector) counts as
// a change, after which the total is summed again when next asked for.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "../MacTypes.h"

namespace tvx {

/// One edit: duration in movie time, start in media time (-1: empty edit), rate (16.16, >= 0;
/// 0 is a dwell: the frame at the media time held for the duration).
struct Edit {
  std::int64_t duration = 0;
  std::int64_t mediaTime = -1;
  Fixed rate = fixed1;
};

class TrackEdits {
 public:
  using value_type = Edit;
  using iterator = std::vector<Edit>::iterator;
  using const_iterator = std::vector<Edit>::const_iterator;

  TrackEdits() = default;
  TrackEdits(std::initializer_list<Edit> edits) : edits_(edits) {}
  TrackEdits(std::vector<Edit> edits) : edits_(std::move(edits)) {}  // NOLINT: a list is a list
  TrackEdits& operator=(std::vector<Edit> edits) {
    edits_ = std::move(edits);
    Changed();
    return *this;
  }
  TrackEdits& operator=(std::initializer_list<Edit> edits) {
    edits_ = edits;
    Changed();
    return *this;
  }

  // Reading.
  const std::vector<Edit>& Vector() const { return edits_; }
  operator const std::vector<Edit>&() const { return edits_; }  // NOLINT
  std::size_t size() const { return edits_.size(); }
  bool empty() const { return edits_.empty(); }
  const_iterator begin() const { return edits_.begin(); }
  const_iterator end() const { return edits_.end(); }
  const Edit& operator[](std::size_t i) const { return edits_[i]; }
  const Edit& front() const { return edits_.front(); }
  const Edit& back() const { return edits_.back(); }
  /// The sum of the edits' durations.
  std::int64_t Duration() const {
    if (!totalKnown_) {
      total_ = 0;
      for (const Edit& e : edits_) total_ += e.duration;
      totalKnown_ = true;
    }
    return total_;
  }
  /// True while the list is as NormalizeEdits leaves it (set by whoever normalized it last).
  bool Normalized() const { return normalized_; }

  // Changing.
  std::vector<Edit>& Mutable() {
    Changed();
    return edits_;
  }
  operator std::vector<Edit>&() { return Mutable(); }  // NOLINT
  iterator begin() { return Mutable().begin(); }
  iterator end() { return edits_.end(); }
  Edit& operator[](std::size_t i) { return Mutable()[i]; }
  Edit& front() { return Mutable().front(); }
  Edit& back() { return Mutable().back(); }
  void push_back(const Edit& e) {
    const std::int64_t total = totalKnown_ ? total_ + e.duration : 0;
    const bool known = totalKnown_;
    Mutable().push_back(e);
    total_ = total;
    totalKnown_ = known;
  }
  void pop_back() { Mutable().pop_back(); }
  void clear() { Mutable().clear(); }
  void reserve(std::size_t n) { edits_.reserve(n); }
  template <typename It>
  iterator insert(const_iterator at, It first, It last) {
    return Mutable().insert(at, first, last);
  }
  void swap(std::vector<Edit>& other) { Mutable().swap(other); }
  /// Replaces the edits from index `from` on with `tail`, keeping the total. `normalized`: the
  /// list is normalized afterwards (the caller normalized the tail against what precedes it).
  void ReplaceTail(std::size_t from, std::vector<Edit> tail, bool normalized) {
    std::int64_t total = Duration();
    for (std::size_t i = from; i < edits_.size(); ++i) total -= edits_[i].duration;
    for (const Edit& e : tail) total += e.duration;
    edits_.resize(from);
    edits_.insert(edits_.end(), tail.begin(), tail.end());
    total_ = total;
    totalKnown_ = true;
    normalized_ = normalized;
  }
  /// Says the list is now as NormalizeEdits leaves it.
  void SetNormalized() { normalized_ = true; }

  friend bool operator==(const TrackEdits& a, const std::vector<Edit>& b) { return Same(a.edits_, b); }
  friend bool operator==(const TrackEdits& a, const TrackEdits& b) { return Same(a.edits_, b.edits_); }

 private:
  static bool Same(const std::vector<Edit>& a, const std::vector<Edit>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].duration != b[i].duration || a[i].mediaTime != b[i].mediaTime || a[i].rate != b[i].rate)
        return false;
    return true;
  }
  void Changed() {
    totalKnown_ = false;
    normalized_ = false;
  }

  std::vector<Edit> edits_;
  mutable std::int64_t total_ = 0;
  mutable bool totalKnown_ = false;
  bool normalized_ = false;
};

}  // namespace tvx
