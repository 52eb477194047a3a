// A sample table in which some samples are being made to last longer (holding a video frame over
// a gap) or a little shorter (keeping a join's frames on its edits' times), one at a time, looked up as the table would be after each lengthening without
// rebuilding it: rebuilding the run-length tables and their prefixes after every one made a
// join of many clips cost the square of their number. The lengthenings are kept beside the
// table and written into it in one pass at the end.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "sample_table.h"

namespace tvx {

class LengthenedSamples {
 public:
  /// table must outlive this and stay unchanged until Runs() has been taken.
  explicit LengthenedSamples(const SampleTable& table);

  // The lookups of SampleTable, answered for the table with every lengthening so far applied.
  std::uint32_t SampleCount() const { return table_.SampleCount(); }
  std::int64_t SampleTime(std::uint32_t sample) const;
  std::uint32_t SampleDuration(std::uint32_t sample) const;
  std::int32_t CompositionOffset(std::uint32_t sample) const {
    return table_.CompositionOffset(sample);
  }
  std::uint32_t SampleAtTime(std::int64_t t) const;

  /// As SampleTableBuilder::ExtendSampleDuration: false, with nothing changed, when the sample is
  /// past the end or its duration would not fit 32 bits.
  [[nodiscard]] bool Lengthen(std::uint32_t sample, std::uint32_t extra);
  /// The sample lasts `less` units less; false, with nothing changed, when the sample is past the
  /// end or would not last at least one unit.
  [[nodiscard]] bool Shorten(std::uint32_t sample, std::uint32_t less);

  bool Any() const { return !extra_.empty(); }
  /// The duration runs with every lengthening applied, split around each lengthened sample
  /// exactly as lengthening them one at a time in a builder would leave them.
  std::vector<DurationRun> Runs() const;

 private:
  /// Media units that every change of a sample before `sample` adds to its start.
  std::int64_t Moved(std::uint32_t sample) const;
  void Change(std::uint32_t sample, std::int64_t units);

  const SampleTable& table_;
  std::vector<std::uint32_t> runFirst_;  // first sample of each duration run
  std::vector<std::int64_t> runStart_;   // its decode time before any lengthening
  std::map<std::uint32_t, std::int64_t> extra_;  // changed sample -> units added
  std::vector<std::int64_t> movedTree_;  // Fenwick tree of the units added, by sample
};

}  // namespace tvx
