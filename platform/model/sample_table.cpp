#include "sample_table.h"

#include <algorithm>
#include <cmath>

#include "time_math.h"

namespace tvx {

void SampleTable::Finalize() {
  FinalizeFrom(0, 0);
  ExtendSizeBlocks(true);
}

void SampleTable::ExtendSizeBlocks(bool rebuild) {
  if (rebuild || constantSize != 0) sizeBlockStart_.clear();
  if (constantSize != 0) return;
  // Blocks already summed stay valid: sizes only ever grow at the end between rebuilds.
  const std::size_t blocks = sizes.size() / kSizeBlock + 1;
  if (sizeBlockStart_.size() > blocks) sizeBlockStart_.resize(blocks);
  if (sizeBlockStart_.empty()) sizeBlockStart_.push_back(0);
  if (sizeBlockStart_.capacity() < blocks)
    sizeBlockStart_.reserve(std::max(blocks, 2 * sizeBlockStart_.capacity()));
  std::uint64_t total = sizeBlockStart_.back();
  for (std::size_t b = sizeBlockStart_.size(); b < blocks; ++b) {
    const std::size_t from = (b - 1) * kSizeBlock;
    for (std::size_t s = from; s < from + kSizeBlock; ++s) total += sizes[s];
    sizeBlockStart_.push_back(total);
  }
}

std::uint64_t SampleTable::BytesBefore(std::uint32_t sample) const {
  if (constantSize != 0) return std::uint64_t(sample) * constantSize;
  const std::size_t end = std::min<std::size_t>(sample, sizes.size());
  std::size_t block = std::min(end / kSizeBlock, sizeBlockStart_.empty() ? 0 : sizeBlockStart_.size() - 1);
  std::uint64_t total = sizeBlockStart_.empty() ? 0 : sizeBlockStart_[block];
  for (std::size_t s = block * kSizeBlock; s < end; ++s) total += sizes[s];
  return total;
}

std::uint64_t SampleTable::BytesBetween(std::uint32_t first, std::uint32_t end) const {
  if (end <= first) return 0;
  // A short range (a chunk of a few frames) costs less summed directly than from two blocks.
  if (constantSize == 0 && end - first <= kSizeBlock && end <= sizes.size()) {
    std::uint64_t total = 0;
    for (std::uint32_t s = first; s < end; ++s) total += sizes[s];
    return total;
  }
  return BytesBefore(end) - BytesBefore(first);
}

void SampleTable::FinalizeFrom(std::size_t durationRun, std::size_t offsetRun) {
  durationRun = std::min({durationRun, durations.size(), durationRunFirst_.size()});
  offsetRun = std::min({offsetRun, compositionOffsets.size(), offsetRunFirst_.size()});
  durationRunFirst_.resize(durationRun);
  durationRunStart_.resize(durationRun);
  if (durationRun == 0) {  // an exact reserve on every append would copy the prefixes each time
    durationRunFirst_.reserve(durations.size());
    durationRunStart_.reserve(durations.size());
  }
  std::uint32_t first = 0;
  std::int64_t start = 0;
  if (durationRun > 0) {
    const DurationRun& last = durations[durationRun - 1];
    first = durationRunFirst_.back() + last.count;
    start = durationRunStart_.back() + std::int64_t(last.count) * last.duration;
  }
  for (std::size_t i = durationRun; i < durations.size(); ++i) {
    durationRunFirst_.push_back(first);
    durationRunStart_.push_back(start);
    first += durations[i].count;
    start += std::int64_t(durations[i].count) * durations[i].duration;
  }
  totalDuration_ = start;
  offsetRunFirst_.resize(offsetRun);
  if (offsetRun == 0) offsetRunFirst_.reserve(compositionOffsets.size());
  first = offsetRun > 0 ? offsetRunFirst_.back() + compositionOffsets[offsetRun - 1].count : 0;
  for (std::size_t i = offsetRun; i < compositionOffsets.size(); ++i) {
    offsetRunFirst_.push_back(first);
    first += compositionOffsets[i].count;
  }
}

bool SampleTable::IsConsistent(std::uint32_t descriptionCount) const {
  std::uint64_t counted = 0;
  for (const DurationRun& run : durations) counted += run.count;
  if (counted != sampleCount) return false;
  if (constantSize == 0 && sizes.size() != sampleCount) return false;
  if (sampleCount == 0) return true;
  if (chunks.empty() || chunks.front().firstSample != 0) return false;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].descIndex == 0 || chunks[i].descIndex > descriptionCount) return false;
    if (chunks[i].firstSample >= sampleCount) return false;
    if (i > 0 && chunks[i].firstSample < chunks[i - 1].firstSample) return false;
  }
  counted = 0;
  for (const OffsetRun& run : compositionOffsets) counted += run.count;
  if (!compositionOffsets.empty() && counted != sampleCount) return false;
  if (!allSync) {
    for (std::size_t i = 0; i < syncSamples.size(); ++i) {
      if (syncSamples[i] >= sampleCount) return false;
      if (i > 0 && syncSamples[i] <= syncSamples[i - 1]) return false;
    }
  }
  return true;
}

std::uint32_t SampleTable::SampleSize(std::uint32_t sample) const {
  if (constantSize != 0) return constantSize;
  return sample < sizes.size() ? sizes[sample] : 0;
}

std::uint32_t SampleTable::ChunkIndexOf(std::uint32_t sample) const {
  auto it = std::upper_bound(chunks.begin(), chunks.end(), sample,
                             [](std::uint32_t s, const Chunk& c) { return s < c.firstSample; });
  if (it == chunks.begin()) return 0;
  return std::uint32_t(it - chunks.begin() - 1);
}

std::uint32_t SampleTable::ChunkSampleCount(std::uint32_t chunkIndex) const {
  if (chunkIndex >= chunks.size()) return 0;
  std::uint32_t end =
      chunkIndex + 1 < chunks.size() ? chunks[chunkIndex + 1].firstSample : sampleCount;
  return end - chunks[chunkIndex].firstSample;
}

std::uint64_t SampleTable::SampleOffset(std::uint32_t sample) const {
  if (chunks.empty()) return 0;
  const Chunk& chunk = chunks[ChunkIndexOf(sample)];
  return chunk.offset + BytesBetween(chunk.firstSample, sample);
}

std::uint32_t SampleTable::DescriptionIndex(std::uint32_t sample) const {
  if (chunks.empty()) return 1;
  return chunks[ChunkIndexOf(sample)].descIndex;
}

std::int64_t SampleTable::SampleTime(std::uint32_t sample) const {
  if (durationRunFirst_.empty()) return 0;
  auto it = std::upper_bound(durationRunFirst_.begin(), durationRunFirst_.end(), sample);
  std::size_t run = std::size_t(it - durationRunFirst_.begin()) - 1;
  return durationRunStart_[run] +
         std::int64_t(sample - durationRunFirst_[run]) * durations[run].duration;
}

std::uint32_t SampleTable::SampleDuration(std::uint32_t sample) const {
  if (durationRunFirst_.empty()) return 0;
  auto it = std::upper_bound(durationRunFirst_.begin(), durationRunFirst_.end(), sample);
  return durations[std::size_t(it - durationRunFirst_.begin()) - 1].duration;
}

std::uint32_t SampleTable::SampleAtTime(std::int64_t t) const {
  if (sampleCount == 0 || durationRunStart_.empty()) return 0;
  if (t < 0) t = 0;
  auto it = std::upper_bound(durationRunStart_.begin(), durationRunStart_.end(), t);
  std::size_t run = std::size_t(it - durationRunStart_.begin()) - 1;
  // Skip runs of zero-length samples that start at the same time.
  while (run + 1 < durations.size() && durationRunStart_[run + 1] <= t &&
         durations[run].count * std::int64_t(durations[run].duration) <= t - durationRunStart_[run])
    ++run;
  const DurationRun& r = durations[run];
  std::uint64_t within = r.duration == 0 ? 0 : std::uint64_t(t - durationRunStart_[run]) / r.duration;
  if (within >= r.count) within = r.count == 0 ? 0 : r.count - 1;
  std::uint32_t sample = durationRunFirst_[run] + std::uint32_t(within);
  return std::min(sample, sampleCount - 1);
}

std::int32_t SampleTable::CompositionOffset(std::uint32_t sample) const {
  if (offsetRunFirst_.empty()) return 0;
  auto it = std::upper_bound(offsetRunFirst_.begin(), offsetRunFirst_.end(), sample);
  return compositionOffsets[std::size_t(it - offsetRunFirst_.begin()) - 1].offset;
}

namespace {

// End of the run (given by each run's first sample and its count) that holds sample; always past
// sample, so a caller stepping from run to run moves on even in a table that does not add up.
template <typename Run>
std::uint32_t RunEnd(const std::vector<Run>& runs, const std::vector<std::uint32_t>& runFirst,
                     std::uint32_t sample, std::uint32_t sampleCount) {
  if (sample >= sampleCount) return sampleCount;
  if (runFirst.empty() || runFirst.size() != runs.size()) return sampleCount;
  auto it = std::upper_bound(runFirst.begin(), runFirst.end(), sample);
  if (it == runFirst.begin()) return sample + 1;
  const std::size_t run = std::size_t(it - runFirst.begin()) - 1;
  const std::uint64_t end = std::uint64_t(runFirst[run]) + runs[run].count;
  return std::uint32_t(std::clamp<std::uint64_t>(end, std::uint64_t(sample) + 1, sampleCount));
}

}  // namespace

std::uint32_t SampleTable::DurationRunEnd(std::uint32_t sample) const {
  return RunEnd(durations, durationRunFirst_, sample, sampleCount);
}

std::uint32_t SampleTable::OffsetRunEnd(std::uint32_t sample) const {
  return RunEnd(compositionOffsets, offsetRunFirst_, sample, sampleCount);
}

bool SampleTable::IsSync(std::uint32_t sample) const {
  if (allSync) return true;
  return std::binary_search(syncSamples.begin(), syncSamples.end(), sample);
}

std::uint32_t SampleTable::SyncAtOrBefore(std::uint32_t sample) const {
  if (allSync) return sample;
  auto it = std::upper_bound(syncSamples.begin(), syncSamples.end(), sample);
  if (it == syncSamples.begin()) return sample;
  return *(it - 1);
}

std::uint64_t SampleTable::TotalBytes() const {
  if (constantSize != 0) return std::uint64_t(constantSize) * sampleCount;
  return BytesBefore(std::uint32_t(std::min<std::size_t>(sizes.size(), UINT32_MAX)));
}

namespace {

void PushDuration(std::vector<DurationRun>& runs, std::uint32_t duration, std::uint32_t count) {
  if (count == 0) return;
  if (!runs.empty() && runs.back().duration == duration && runs.back().count <= UINT32_MAX - count)
    runs.back().count += count;
  else
    runs.push_back({count, duration});
}

void PushOffset(std::vector<OffsetRun>& runs, std::int32_t offset, std::uint32_t count) {
  if (count == 0) return;
  if (!runs.empty() && runs.back().offset == offset && runs.back().count <= UINT32_MAX - count)
    runs.back().count += count;
  else
    runs.push_back({count, offset});
}

// Size of every sample stays addressable when one side has a constant size and the other not.
void ExpandSizes(SampleTable& t) {
  if (t.constantSize == 0) return;
  t.sizes.assign(t.sampleCount, t.constantSize);
  t.constantSize = 0;
}

}  // namespace

namespace {

// The run of a run-length table (given by each run's first sample) that holds `sample`.
std::size_t RunOf(const std::vector<std::uint32_t>& runFirst, std::uint32_t sample) {
  return std::size_t(std::upper_bound(runFirst.begin(), runFirst.end(), sample) - runFirst.begin()) - 1;
}

// Calls visit(value, n) for the parts of the runs that cover samples [first, first + count).
// False when the runs end first (a table that does not hold together).
template <typename Run, typename Visit>
bool WalkRuns(const std::vector<Run>& runs, const std::vector<std::uint32_t>& runFirst,
              std::uint32_t first, std::uint32_t count, Visit visit) {
  if (runFirst.empty() || runFirst.size() != runs.size()) return false;
  std::size_t r = RunOf(runFirst, first);
  std::uint64_t s = first;
  const std::uint64_t end = std::uint64_t(first) + count;
  while (s < end) {
    if (r >= runs.size()) return false;
    const std::uint64_t runEnd = std::uint64_t(runFirst[r]) + runs[r].count;
    if (runEnd > s) {
      const std::uint64_t n = std::min(runEnd, end) - s;
      if (!visit(runs[r], std::uint32_t(n))) return false;
      s += n;
    }
    ++r;
  }
  return true;
}

}  // namespace

OSErr SampleTable::AppendRange(const SampleTable& src, std::uint32_t first, std::uint32_t count,
                               const std::vector<std::uint32_t>& descMap,
                               std::int32_t srcTimeScale, std::int32_t dstTimeScale) {
  if (count == 0 || first >= src.sampleCount) return noErr;
  count = std::min(count, src.sampleCount - first);
  if (count > UINT32_MAX - sampleCount) return memFullErr;  // sample numbers are 32-bit
  if (src.chunks.empty()) return invalidSampleTable;
  if (src.constantSize == 0 && src.sizes.size() < std::uint64_t(first) + count) return invalidSampleTable;

  // Times first, into runs of their own: they are the part that can fail, and a failure must
  // leave this table as it was.
  const bool sameScale = srcTimeScale == dstTimeScale || srcTimeScale <= 0 || dstTimeScale <= 0;
  std::vector<DurationRun> addedDurations;
  OSErr status = noErr;
  if (sameScale) {
    auto copy = [&](const DurationRun& run, std::uint32_t n) {
      PushDuration(addedDurations, run.duration, n);
      return true;
    };
    if (!WalkRuns(src.durations, src.durationRunFirst_, first, count, copy))
      return invalidSampleTable;
  } else {
    // Each sample's end is its cumulative start converted and rounded, so no drift builds up;
    // a sample that lasts keeps at least one unit, so nothing that plays becomes empty.
    std::int64_t sourceEnd = 0;
    std::int64_t prevEnd = 0;
    auto convert = [&](const DurationRun& run, std::uint32_t n) {
      // Where the run starts on an exact converted time and each duration converts exactly,
      // no sample rounds: the run stays one run, whatever its length.
      const __int128 scaledStart = __int128(sourceEnd) * dstTimeScale;
      const __int128 scaledDuration = __int128(run.duration) * dstTimeScale;
      if (run.duration > 0 && scaledStart % srcTimeScale == 0 &&
          scaledStart / srcTimeScale == prevEnd && scaledDuration % srcTimeScale == 0) {
        const __int128 duration = scaledDuration / srcTimeScale;
        const __int128 newSourceEnd = sourceEnd + __int128(run.duration) * n;
        const __int128 newEnd = prevEnd + duration * n;
        if (duration > std::int64_t(UINT32_MAX) || newSourceEnd > INT64_MAX || newEnd > INT64_MAX) {
          status = invalidDuration;
          return false;
        }
        PushDuration(addedDurations, std::uint32_t(duration), n);
        sourceEnd = std::int64_t(newSourceEnd);
        prevEnd = std::int64_t(newEnd);
        return true;
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        if (sourceEnd > INT64_MAX - std::int64_t(run.duration)) {
          status = invalidDuration;  // media times are 64-bit
          return false;
        }
        sourceEnd += run.duration;
        std::int64_t end = MulDivRound(sourceEnd, dstTimeScale, srcTimeScale);
        end = std::max(end, prevEnd + (run.duration > 0 ? 1 : 0));
        if (end - prevEnd > std::int64_t(UINT32_MAX)) {
          status = invalidDuration;  // stts holds 32-bit sample durations
          return false;
        }
        PushDuration(addedDurations, std::uint32_t(end - prevEnd), 1);
        prevEnd = end;
      }
      return true;
    };
    if (!WalkRuns(src.durations, src.durationRunFirst_, first, count, convert))
      return status != noErr ? status : OSErr(invalidSampleTable);
  }
  std::vector<OffsetRun> addedOffsets;
  if (!src.compositionOffsets.empty()) {
    auto copy = [&](const OffsetRun& run, std::uint32_t n) {
      std::int64_t offset = run.offset;
      if (!sameScale) offset = MulDivRound(offset, dstTimeScale, srcTimeScale);
      if (offset < INT32_MIN || offset > INT32_MAX) {
        status = invalidTime;  // ctts holds 32-bit offsets
        return false;
      }
      PushOffset(addedOffsets, std::int32_t(offset), n);
      return true;
    };
    if (!WalkRuns(src.compositionOffsets, src.offsetRunFirst_, first, count, copy))
      return status != noErr ? status : OSErr(invalidSampleTable);
  } else if (!compositionOffsets.empty()) {
    PushOffset(addedOffsets, 0, count);
  }

  const std::uint32_t base = sampleCount;
  // Runs before the last one are left as they are; only their prefixes from there on change.
  const std::size_t keptDurationRuns = durations.empty() ? 0 : durations.size() - 1;
  const std::size_t keptOffsetRuns = compositionOffsets.empty() ? 0 : compositionOffsets.size() - 1;

  // Chunks: the first one may start mid-chunk.
  std::uint32_t chunk = src.ChunkIndexOf(first);
  for (std::uint64_t s = first; s < std::uint64_t(first) + count && chunk < src.chunks.size();) {
    const Chunk& c = src.chunks[chunk];
    const std::uint64_t chunkEnd = std::uint64_t(c.firstSample) + src.ChunkSampleCount(chunk);
    std::uint32_t mapped = c.descIndex - 1 < descMap.size() ? descMap[c.descIndex - 1] : 1;
    chunks.push_back({src.SampleOffset(std::uint32_t(s)), base + std::uint32_t(s - first), mapped});
    s = chunkEnd;
    ++chunk;
  }

  // Sizes.
  bool sameConstant = src.constantSize != 0 && (constantSize == src.constantSize || sampleCount == 0);
  if (sameConstant && (sampleCount == 0 || constantSize != 0)) {
    constantSize = src.constantSize;
  } else {
    ExpandSizes(*this);
    // Grow geometrically: an exact reserve per append would copy the table on every join.
    if (sizes.capacity() < sizes.size() + count)
      sizes.reserve(std::max<std::size_t>(sizes.size() + count, 2 * sizes.capacity()));
    if (src.constantSize != 0)
      sizes.insert(sizes.end(), count, src.constantSize);
    else
      sizes.insert(sizes.end(), src.sizes.begin() + first, src.sizes.begin() + first + count);
  }

  // Durations and composition offsets.
  for (const DurationRun& run : addedDurations) PushDuration(durations, run.duration, run.count);
  if (!addedOffsets.empty()) {
    if (compositionOffsets.empty() && base > 0) PushOffset(compositionOffsets, 0, base);
    for (const OffsetRun& run : addedOffsets) PushOffset(compositionOffsets, run.offset, run.count);
  }

  // Sync samples.
  bool srcAllSync = src.allSync;
  if (!(allSync && srcAllSync)) {
    if (allSync) {
      syncSamples.clear();
      for (std::uint32_t s = 0; s < base; ++s) syncSamples.push_back(s);
      allSync = false;
    }
    auto lo = std::lower_bound(src.syncSamples.begin(), src.syncSamples.end(), first);
    if (srcAllSync) {
      for (std::uint32_t s = first; s < first + count; ++s) syncSamples.push_back(base + s - first);
    } else {
      for (auto it = lo; it != src.syncSamples.end() && *it < first + count; ++it)
        syncSamples.push_back(base + *it - first);
    }
  }

  sampleCount += count;
  FinalizeFrom(keptDurationRuns, keptOffsetRuns);
  ExtendSizeBlocks(false);
  return noErr;
}

void SampleTable::AppendSample(std::uint64_t offset, std::uint32_t size, std::uint32_t duration,
                               std::int32_t compositionOffset, bool sync, std::uint32_t descIndex,
                               bool newChunk) {
  const std::uint32_t s = sampleCount;
  if (chunks.empty() || newChunk || chunks.back().descIndex != descIndex)
    chunks.push_back({offset, s, descIndex});
  if (s == 0) {
    constantSize = size;
  } else if (constantSize != size) {
    ExpandSizes(*this);
  }
  // A zero constant means "per-sample sizes", so a first sample of size 0 starts the table.
  if (constantSize == 0) sizes.push_back(size);
  PushDuration(durations, duration, 1);
  if (compositionOffset != 0 && compositionOffsets.empty() && s > 0) PushOffset(compositionOffsets, 0, s);
  if (compositionOffset != 0 || !compositionOffsets.empty())
    PushOffset(compositionOffsets, compositionOffset, 1);
  if (!sync && allSync) {
    syncSamples.clear();
    for (std::uint32_t i = 0; i < s; ++i) syncSamples.push_back(i);
    allSync = false;
  }
  if (!allSync && sync) syncSamples.push_back(s);
  ++sampleCount;
  // Lookup prefixes are rebuilt lazily by the builder calling Finalize() once at the end.
}

}  // namespace tvx
