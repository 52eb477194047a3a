/*
 * Answers lookups on a sample table held as run-length lists of durations and composition offsets,
 * plus per-sample sizes, chunks and sync samples. The lookups read prefix arrays that
 * SampleTableState extends. ExtendPrefixes and ExtendSizeBlocks compute only the entries past
 * those already present, so after runs or sizes are appended, the lookups see them only once these
 * functions have run. Sample gathers one sample's fields through ChunkIndexOf, BytesBetween and
 * the run lookups. Reopen hands the whole state to a builder.
 */
#include "sample_table.h"

#include <algorithm>

#include "sample_table_builder.h"

namespace tvx {

void SampleTableState::ExtendPrefixes() {
  // Runs only ever grow at the end between the edits that truncate the prefixes.
  if (durationRunFirst.size() > durations.size()) {
    durationRunFirst.resize(durations.size());
    durationRunStart.resize(durations.size());
  }
  // Geometric growth: an exact reserve on every append would copy the prefixes each time.
  auto grow = [](auto& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
  };
  grow(durationRunFirst, durations.size());
  grow(durationRunStart, durations.size());
  // Resumes from the end of the last run already counted. For runs {3 x 10} and {2 x 20}, the
  // firsts are 0 and 3, the starts are 0 and 30, 5 samples are covered, and the total duration is
  // 70.
  std::uint64_t first = 0;
  std::int64_t start = 0;
  if (!durationRunFirst.empty()) {
    const DurationRun& last = durations[durationRunFirst.size() - 1];
    first = std::uint64_t(durationRunFirst.back()) + last.count;
    start = durationRunStart.back() + std::int64_t(last.count) * last.duration;
  }
  for (std::size_t i = durationRunFirst.size(); i < durations.size(); ++i) {
    // First indices saturate at UINT32_MAX instead of wrapping, and countsOverflow records that
    // this happened.
    if (first > UINT32_MAX) countsOverflow = true;
    durationRunFirst.push_back(std::uint32_t(std::min<std::uint64_t>(first, UINT32_MAX)));
    durationRunStart.push_back(start);
    first += durations[i].count;
    start += std::int64_t(durations[i].count) * durations[i].duration;
  }
  if (first > UINT32_MAX) countsOverflow = true;
  durationsCovered = first;
  totalDuration = start;

  // Offsets of runs already counted never change between the edits that clear the prefixes.
  if (offsetRunFirst.size() > compositionOffsets.size()) offsetRunFirst.clear();
  // A minimum or maximum cannot be rolled back by truncating, so a cut-back offset list is
  // recomputed from the start. Both begin at 0, so their range always includes 0.
  if (offsetRunFirst.empty()) offsetMin = offsetMax = 0;
  grow(offsetRunFirst, compositionOffsets.size());
  first = offsetRunFirst.empty()
              ? 0
              : std::uint64_t(offsetRunFirst.back()) + compositionOffsets[offsetRunFirst.size() - 1].count;
  for (std::size_t i = offsetRunFirst.size(); i < compositionOffsets.size(); ++i) {
    if (first > UINT32_MAX) countsOverflow = true;
    offsetRunFirst.push_back(std::uint32_t(std::min<std::uint64_t>(first, UINT32_MAX)));
    offsetMin = std::min(offsetMin, compositionOffsets[i].offset);
    offsetMax = std::max(offsetMax, compositionOffsets[i].offset);
    first += compositionOffsets[i].count;
  }
  if (first > UINT32_MAX) countsOverflow = true;
  offsetsCovered = first;
}

void SampleTableState::ExtendSizeBlocks() {
  if (constantSize != 0) {
    sizeBlockStart.clear();
    return;
  }
  // Blocks already summed stay valid: sizes only ever grow at the end between edits that clear
  // them.
  const std::size_t blocks = sizes.size() / kSizeBlock + 1;
  if (sizeBlockStart.size() > blocks) sizeBlockStart.resize(blocks);
  if (sizeBlockStart.empty()) sizeBlockStart.push_back(0);
  if (sizeBlockStart.capacity() < blocks)
    sizeBlockStart.reserve(std::max(blocks, 2 * sizeBlockStart.capacity()));
  std::uint64_t total = sizeBlockStart.back();
  // Here b <= sizes.size() / kSizeBlock, so block b - 1 lies wholly inside sizes.
  for (std::size_t b = sizeBlockStart.size(); b < blocks; ++b) {
    const std::size_t from = (b - 1) * kSizeBlock;
    for (std::size_t s = from; s < from + kSizeBlock; ++s) total += sizes[s];
    sizeBlockStart.push_back(total);
  }
}

std::uint64_t SampleTableState::BytesBefore(std::uint32_t sample) const {
  if (constantSize != 0) return std::uint64_t(sample) * constantSize;
  const std::size_t end = std::min<std::size_t>(sample, sizes.size());
  // Starts from the nearest block total at or below end, clamped to the last block summed, then
  // adds the sizes after it. Samples past the end of sizes add nothing.
  std::size_t block = std::min(end / kSizeBlock, sizeBlockStart.empty() ? 0 : sizeBlockStart.size() - 1);
  std::uint64_t total = sizeBlockStart.empty() ? 0 : sizeBlockStart[block];
  for (std::size_t s = block * kSizeBlock; s < end; ++s) total += sizes[s];
  return total;
}

// Callable only on an rvalue: the whole state moves into the builder, and this table is left with
// an empty state.
SampleTableBuilder SampleTable::Reopen() && {
  SampleTableBuilder builder;
  builder.s_ = std::move(s_);
  s_ = SampleTableState{};
  return builder;
}

std::uint64_t SampleTable::BytesBetween(std::uint32_t first, std::uint32_t end) const {
  if (end <= first) return 0;
  // A short range (a chunk of a few frames) costs less summed directly than from two blocks.
  if (s_.constantSize == 0 && end - first <= SampleTableState::kSizeBlock && end <= s_.sizes.size()) {
    std::uint64_t total = 0;
    for (std::uint32_t s = first; s < end; ++s) total += s_.sizes[s];
    return total;
  }
  return s_.BytesBefore(end) - s_.BytesBefore(first);
}

std::uint64_t SampleTable::TotalBytes() const {
  if (s_.constantSize != 0) return std::uint64_t(s_.constantSize) * s_.sampleCount;
  return s_.BytesBefore(std::uint32_t(std::min<std::size_t>(s_.sizes.size(), UINT32_MAX)));
}

bool SampleTable::DescriptionsFit(std::uint32_t descriptionCount) const {
  // With no samples, or with a count at or above checkedDescriptions, the check passes without the
  // walk. Otherwise every chunk's 1-based description index must be at most the count.
  if (s_.sampleCount == 0 || descriptionCount >= s_.checkedDescriptions) return true;
  for (const Chunk& c : s_.chunks)
    if (c.descIndex > descriptionCount) return false;
  return true;
}

std::optional<SampleInfo> SampleTable::Sample(std::uint32_t sample) const {
  if (sample >= s_.sampleCount) return std::nullopt;
  SampleInfo info;
  const std::uint32_t chunk = ChunkIndexOf(sample);
  const Chunk& c = s_.chunks[chunk];
  info.offset = c.offset + BytesBetween(c.firstSample, sample);
  info.descIndex = c.descIndex;
  info.size = SampleSize(sample);
  info.time = SampleTime(sample);
  info.duration = SampleDuration(sample);
  info.compositionOffset = CompositionOffset(sample);
  info.sync = IsSync(sample);
  return info;
}

std::uint32_t SampleTable::ChunkIndexOf(std::uint32_t sample) const {
  const std::vector<Chunk>& chunks = s_.chunks;
  // upper_bound finds the first chunk that starts after the sample, and the chunk before it holds
  // the sample. With chunks starting at 0, 5 and 9, sample 7 finds index 2 and answers 1. A sample
  // before the first chunk answers 0.
  auto it = std::upper_bound(chunks.begin(), chunks.end(), sample,
                             [](std::uint32_t s, const Chunk& c) { return s < c.firstSample; });
  if (it == chunks.begin()) return 0;
  return std::uint32_t(it - chunks.begin() - 1);
}

std::uint64_t SampleTable::SampleOffset(std::uint32_t sample) const {
  if (s_.chunks.empty()) return 0;
  const Chunk& chunk = s_.chunks[ChunkIndexOf(sample)];
  return chunk.offset + BytesBetween(chunk.firstSample, sample);
}

std::uint32_t SampleTable::DescriptionIndex(std::uint32_t sample) const {
  if (s_.chunks.empty()) return 0;
  return s_.chunks[ChunkIndexOf(sample)].descIndex;
}

std::int64_t SampleTable::SampleTime(std::uint32_t sample) const {
  if (s_.durationRunFirst.empty()) return 0;
  // Adds the whole durations of the earlier samples in the run to the run's start. With runs {3 x
  // 10} and {2 x 20}, sample 4 starts at 30 + 1 * 20 = 50.
  const std::size_t run = SampleTableState::RunOf(s_.durationRunFirst, sample);
  return s_.durationRunStart[run] +
         std::int64_t(sample - s_.durationRunFirst[run]) * s_.durations[run].duration;
}

std::uint32_t SampleTable::SampleDuration(std::uint32_t sample) const {
  if (s_.durationRunFirst.empty()) return 0;
  return s_.durations[SampleTableState::RunOf(s_.durationRunFirst, sample)].duration;
}

std::uint32_t SampleTable::SampleAtTime(std::int64_t t) const {
  const std::vector<DurationRun>& durations = s_.durations;
  const std::vector<std::int64_t>& runStart = s_.durationRunStart;
  if (s_.sampleCount == 0 || runStart.empty()) return 0;
  if (t < 0) t = 0;
  // durationRunStart[0] is always 0 and t is at least 0, so upper_bound never answers the first
  // element, and run is the last run that starts by t.
  auto it = std::upper_bound(runStart.begin(), runStart.end(), t);
  std::size_t run = std::size_t(it - runStart.begin()) - 1;
  // Skip runs of zero-length samples that start at the same time.
  while (run + 1 < durations.size() && runStart[run + 1] <= t &&
         durations[run].count * std::int64_t(durations[run].duration) <= t - runStart[run])
    ++run;
  const DurationRun& r = durations[run];
  // A sample that lasts nothing holds no span, so t lands on the run's first sample, and a t past
  // the run's end is held at its last sample. With the runs above, t = 45 gives sample 3 and t =
  // 200 gives sample 4.
  std::uint64_t within = r.duration == 0 ? 0 : std::uint64_t(t - runStart[run]) / r.duration;
  if (within >= r.count) within = r.count == 0 ? 0 : r.count - 1;
  std::uint32_t sample = s_.durationRunFirst[run] + std::uint32_t(within);
  return std::min(sample, s_.sampleCount - 1);
}

std::int32_t SampleTable::CompositionOffset(std::uint32_t sample) const {
  if (s_.offsetRunFirst.empty()) return 0;
  return s_.compositionOffsets[SampleTableState::RunOf(s_.offsetRunFirst, sample)].offset;
}

bool SampleTable::IsSync(std::uint32_t sample) const {
  if (s_.allSync) return true;
  return std::binary_search(s_.syncSamples.begin(), s_.syncSamples.end(), sample);
}

std::uint32_t SampleTable::SyncAtOrBefore(std::uint32_t sample) const {
  if (s_.allSync) return sample;
  auto it = std::upper_bound(s_.syncSamples.begin(), s_.syncSamples.end(), sample);
  // When no sync sample lies at or before it, the sample itself is answered.
  if (it == s_.syncSamples.begin()) return sample;
  return *(it - 1);
}

}  // namespace tvx
