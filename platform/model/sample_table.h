// A media's samples: chunks, sizes, durations, composition offsets and sync samples, kept
// run-length the way stsc/stsz/stts/ctts/stss store them. A SampleTable is immutable and always
// holds together: it is made by finishing a SampleTableBuilder, which checks the tables and
// builds the prefixes that make lookups O(log n). To change a table, reopen it into a builder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "../MacTypes.h"

namespace tvx {

/// One chunk: consecutive samples stored together in one data file.
struct Chunk {
  std::uint64_t offset = 0;       // file offset of the chunk's first byte
  std::uint32_t firstSample = 0;  // 0-based; the chunk runs to the next chunk's firstSample
  std::uint32_t descIndex = 1;    // 1-based index into Media::descriptions
};

struct DurationRun {
  std::uint32_t count = 0;
  std::uint32_t duration = 0;  // media time units per sample
};

struct OffsetRun {
  std::uint32_t count = 0;
  std::int32_t offset = 0;  // composition minus decode time
};

/// Everything a table knows about one sample.
struct SampleInfo {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::int64_t time = 0;  // decode time of its start, in media time
  std::uint32_t duration = 0;
  std::int32_t compositionOffset = 0;
  std::uint32_t descIndex = 1;
  bool sync = true;
};

/// The stored tables and the lookup prefixes built from them; shared by the table and its
/// builder so that finishing and reopening move them instead of copying.
struct SampleTableState {
  std::uint32_t sampleCount = 0;
  std::vector<Chunk> chunks;                  // sorted by firstSample, the first at sample 0
  std::uint32_t constantSize = 0;             // non-zero: every sample has this size, sizes empty
  std::vector<std::uint32_t> sizes;           // one per sample when constantSize == 0
  std::vector<DurationRun> durations;         // covers sampleCount samples
  std::vector<OffsetRun> compositionOffsets;  // empty when there are none
  bool allSync = true;                        // no stss: every sample is a sync sample
  std::vector<std::uint32_t> syncSamples;     // 0-based, ascending; used when !allSync

  // Prefix entry i depends only on runs before i, so appending samples (which only grows the
  // last run or adds runs) leaves every entry valid; edits elsewhere truncate them.
  std::vector<std::uint32_t> durationRunFirst;  // first sample of each duration run
  std::vector<std::int64_t> durationRunStart;   // media time of each duration run
  std::vector<std::uint32_t> offsetRunFirst;    // first sample of each offset run
  std::int32_t offsetMin = 0;  // the least and greatest composition offset, with 0
  std::int32_t offsetMax = 0;
  // Bytes of the samples before every kSizeBlock-th one, so a sample's offset inside a chunk of
  // a million samples costs a block's walk, not the chunk's.
  static constexpr std::uint32_t kSizeBlock = 64;
  std::vector<std::uint64_t> sizeBlockStart;
  std::int64_t totalDuration = 0;
  std::uint64_t durationsCovered = 0;  // samples the duration runs add up to
  std::uint64_t offsetsCovered = 0;    // samples the offset runs add up to
  bool countsOverflow = false;         // a prefix passed 2^32 - 1 samples

  // How much of the tables a finish has already checked, so that finishing after appends
  // checks only what was appended.
  std::size_t checkedChunks = 0;
  std::size_t checkedSyncSamples = 0;
  std::uint32_t checkedDescriptions = 0;

  /// Brings the prefixes up to date from the first entry missing on.
  void ExtendPrefixes();
  void ExtendSizeBlocks();
  /// Bytes of samples [0, sample).
  std::uint64_t BytesBefore(std::uint32_t sample) const;
  /// The run of a run-length table (given by each run's first sample) that holds sample.
  static std::size_t RunOf(const std::vector<std::uint32_t>& runFirst, std::uint32_t sample) {
    return std::size_t(std::upper_bound(runFirst.begin(), runFirst.end(), sample) - runFirst.begin()) - 1;
  }
};

class SampleTableBuilder;

class SampleTable {
 public:
  SampleTable() = default;
  SampleTable(SampleTable&&) noexcept = default;
  SampleTable& operator=(SampleTable&&) noexcept = default;
  SampleTable(const SampleTable&) = default;
  SampleTable& operator=(const SampleTable&) = default;

  /// The table as a builder for more edits, keeping its prefixes and what was checked, so
  /// that appending and finishing again costs only what was appended. Leaves this empty.
  SampleTableBuilder Reopen() &&;

  std::uint32_t SampleCount() const { return s_.sampleCount; }
  const std::vector<Chunk>& Chunks() const { return s_.chunks; }
  std::uint32_t ConstantSize() const { return s_.constantSize; }
  const std::vector<std::uint32_t>& Sizes() const { return s_.sizes; }
  const std::vector<DurationRun>& Durations() const { return s_.durations; }
  const std::vector<OffsetRun>& CompositionOffsets() const { return s_.compositionOffsets; }
  bool AllSync() const { return s_.allSync; }
  const std::vector<std::uint32_t>& SyncSamples() const { return s_.syncSamples; }
  std::int64_t Duration() const { return s_.totalDuration; }
  std::uint64_t TotalBytes() const;
  /// True when every chunk's description index is at most descriptionCount (the table was
  /// checked against the media's descriptions when finished; those may have changed since).
  bool DescriptionsFit(std::uint32_t descriptionCount) const;

  /// Everything about one sample; nothing for an index past the last sample. Use this where
  /// the index comes from outside the table.
  std::optional<SampleInfo> Sample(std::uint32_t sample) const;

  // The lookups below take sample < SampleCount() (chunk < Chunks().size()): callers walk
  // indexes the table gave them. Past that they stay in bounds but their answer means nothing.
  std::uint32_t SampleSize(std::uint32_t sample) const {
    return s_.constantSize != 0 ? s_.constantSize
                                : (sample < s_.sizes.size() ? s_.sizes[sample] : 0);
  }
  std::uint64_t SampleOffset(std::uint32_t sample) const;
  std::uint32_t ChunkIndexOf(std::uint32_t sample) const;
  std::uint32_t ChunkSampleCount(std::uint32_t chunk) const {
    const std::vector<Chunk>& chunks = s_.chunks;
    if (chunk >= chunks.size()) return 0;
    const std::uint32_t end =
        chunk + 1 < chunks.size() ? chunks[chunk + 1].firstSample : s_.sampleCount;
    return end - chunks[chunk].firstSample;
  }
  /// Bytes of samples [first, end); end <= SampleCount().
  std::uint64_t BytesBetween(std::uint32_t first, std::uint32_t end) const;
  std::uint32_t DescriptionIndex(std::uint32_t sample) const;
  /// Decode time of the sample's start in media time.
  std::int64_t SampleTime(std::uint32_t sample) const;
  std::uint32_t SampleDuration(std::uint32_t sample) const;
  std::int32_t CompositionOffset(std::uint32_t sample) const;
  /// The least and greatest composition offset of any sample, counting 0.
  std::int32_t MinCompositionOffset() const { return s_.offsetMin; }
  std::int32_t MaxCompositionOffset() const { return s_.offsetMax; }
  /// Calls visit(first, n, decodeTime, duration, compositionOffset) for each stretch of samples
  /// in [first, first + count) that share a duration and a composition offset, in order, until
  /// visit returns false. A run of a billion samples is one call. first + count <= SampleCount().
  template <typename Visit>
  void ForEachStretch(std::uint32_t first, std::uint32_t count, Visit&& visit) const;
  bool IsSync(std::uint32_t sample) const;
  /// The nearest sync sample at or before sample (sample itself when none precedes it).
  std::uint32_t SyncAtOrBefore(std::uint32_t sample) const;
  /// The sample whose decode span holds media time t (the last one for t past the end, 0 for
  /// an empty table); t >= 0.
  std::uint32_t SampleAtTime(std::int64_t t) const;

 private:
  friend class SampleTableBuilder;
  SampleTableState s_;
};

template <typename Visit>
void SampleTable::ForEachStretch(std::uint32_t first, std::uint32_t count, Visit&& visit) const {
  const std::vector<std::uint32_t>& durationFirst = s_.durationRunFirst;
  const std::vector<std::uint32_t>& offsetFirst = s_.offsetRunFirst;
  if (count == 0 || durationFirst.empty() || durationFirst.size() != s_.durations.size()) return;
  const bool offsets = !offsetFirst.empty() && offsetFirst.size() == s_.compositionOffsets.size();
  std::size_t d = SampleTableState::RunOf(durationFirst, first);
  std::size_t o = offsets ? SampleTableState::RunOf(offsetFirst, first) : 0;
  const std::uint64_t last = std::uint64_t(first) + count;
  for (std::uint64_t s = first; s < last;) {
    // Runs of no samples are stepped over; a table that ends early ends the walk.
    if (d >= s_.durations.size()) return;
    const std::uint64_t durationEnd = std::uint64_t(durationFirst[d]) + s_.durations[d].count;
    if (durationEnd <= s) {
      ++d;
      continue;
    }
    std::uint64_t end = std::min(last, durationEnd);
    std::int32_t offset = 0;
    if (offsets) {
      if (o >= s_.compositionOffsets.size()) return;
      const std::uint64_t offsetEnd = std::uint64_t(offsetFirst[o]) + s_.compositionOffsets[o].count;
      if (offsetEnd <= s) {
        ++o;
        continue;
      }
      end = std::min(end, offsetEnd);
      offset = s_.compositionOffsets[o].offset;
    }
    const std::uint32_t duration = s_.durations[d].duration;
    const std::int64_t decode =
        s_.durationRunStart[d] + std::int64_t(s - durationFirst[d]) * std::int64_t(duration);
    if (!visit(std::uint32_t(s), std::uint32_t(end - s), decode, duration, offset)) return;
    s = end;
  }
}

}  // namespace tvx
