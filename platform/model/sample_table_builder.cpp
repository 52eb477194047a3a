#include "sample_table_builder.h"

#include <algorithm>
#include <limits>

#include "time_scale.h"

namespace tvx {

std::int64_t SampleTableBuilder::Duration() const {
  std::size_t run = s_.durationRunFirst.size();
  std::int64_t start = 0;
  if (run > 0) {
    --run;
    start = s_.durationRunStart.back();
  }
  for (; run < s_.durations.size(); ++run)
    start += std::int64_t(s_.durations[run].count) * s_.durations[run].duration;
  return start;
}

void SampleTableBuilder::SetSampleCount(std::uint32_t count) {
  if (count < s_.sampleCount) {
    s_.checkedChunks = 0;
    s_.checkedSyncSamples = 0;
  }
  s_.sampleCount = count;
}

void SampleTableBuilder::SetConstantSize(std::uint32_t size) {
  s_.constantSize = size;
  s_.sizeBlockStart.clear();
}

void SampleTableBuilder::SetAllSync(bool allSync) {
  s_.allSync = allSync;
  s_.checkedSyncSamples = 0;
}

std::vector<Chunk>& SampleTableBuilder::MutableChunks() {
  s_.checkedChunks = 0;
  return s_.chunks;
}

std::vector<std::uint32_t>& SampleTableBuilder::MutableSizes() {
  s_.sizeBlockStart.clear();
  return s_.sizes;
}

std::vector<DurationRun>& SampleTableBuilder::MutableDurations() {
  s_.durationRunFirst.clear();
  s_.durationRunStart.clear();
  s_.countsOverflow = false;
  return s_.durations;
}

std::vector<OffsetRun>& SampleTableBuilder::MutableCompositionOffsets() {
  s_.offsetRunFirst.clear();
  s_.countsOverflow = false;
  return s_.compositionOffsets;
}

std::vector<std::uint32_t>& SampleTableBuilder::MutableSyncSamples() {
  s_.allSync = false;
  s_.checkedSyncSamples = 0;
  return s_.syncSamples;
}

bool SampleTableBuilder::CheckNew(std::uint32_t descriptionCount) {
  SampleTableState& t = s_;
  if (t.countsOverflow || t.durationsCovered != t.sampleCount) return false;
  if (t.constantSize == 0 && t.sizes.size() != t.sampleCount) return false;
  if (!t.compositionOffsets.empty() && t.offsetsCovered != t.sampleCount) return false;
  if (t.sampleCount == 0) return true;
  if (t.chunks.empty() || t.chunks.front().firstSample != 0) return false;
  // Chunks checked before stay good while the sample count and descriptions do not shrink.
  std::size_t from = descriptionCount < t.checkedDescriptions ? 0 : t.checkedChunks;
  for (std::size_t i = std::min(from, t.chunks.size()); i < t.chunks.size(); ++i) {
    const Chunk& c = t.chunks[i];
    if (c.descIndex == 0 || c.descIndex > descriptionCount) return false;
    if (c.firstSample >= t.sampleCount) return false;
    if (i > 0 && c.firstSample < t.chunks[i - 1].firstSample) return false;
  }
  if (!t.allSync) {
    for (std::size_t i = std::min(t.checkedSyncSamples, t.syncSamples.size()); i < t.syncSamples.size(); ++i) {
      if (t.syncSamples[i] >= t.sampleCount) return false;
      if (i > 0 && t.syncSamples[i] <= t.syncSamples[i - 1]) return false;
    }
  }
  t.checkedChunks = t.chunks.size();
  t.checkedSyncSamples = t.allSync ? 0 : t.syncSamples.size();
  t.checkedDescriptions = descriptionCount;
  return true;
}

OSErr SampleTableBuilder::Finish(std::uint32_t descriptionCount, SampleTable* out) && {
  s_.ExtendPrefixes();
  s_.ExtendSizeBlocks();
  const bool good = CheckNew(descriptionCount);
  if (good) out->s_ = std::move(s_);
  s_ = SampleTableState{};
  return good ? noErr : invalidSampleTable;
}

bool SampleTableBuilder::ExtendSampleDuration(std::uint32_t sample, std::uint32_t extra) {
  if (extra == 0) return true;
  if (sample >= s_.sampleCount) return false;
  // Walked from the end: the sample lengthened is nearly always among the last ones.
  std::vector<DurationRun>& durations = s_.durations;
  std::uint64_t end = s_.sampleCount;
  for (std::size_t i = durations.size(); i-- > 0;) {
    const DurationRun run = durations[i];
    if (run.count > end) return false;  // the runs cover more samples than the table holds
    const std::uint64_t first = end - run.count;
    end = first;
    if (sample < first) continue;
    if (std::uint64_t(run.duration) + extra > std::numeric_limits<std::uint32_t>::max())
      return false;
    // Split the run around the sample: [before][the sample, longer][after].
    DurationRun pieces[3];
    std::size_t n = 0;
    if (sample > first) pieces[n++] = {std::uint32_t(sample - first), run.duration};
    pieces[n++] = {1, run.duration + extra};
    if (first + run.count > sample + 1)
      pieces[n++] = {std::uint32_t(first + run.count - sample - 1), run.duration};
    auto at = durations.erase(durations.begin() + std::ptrdiff_t(i));
    durations.insert(at, pieces, pieces + n);
    // Prefix entries up to run i depend only on the runs before it, which did not change.
    if (s_.durationRunFirst.size() > i + 1) {
      s_.durationRunFirst.resize(i + 1);
      s_.durationRunStart.resize(i + 1);
    }
    return true;
  }
  return false;
}

std::uint32_t SampleTableBuilder::SettleTrailingEmptySamples() {
  std::vector<DurationRun>& durations = s_.durations;
  if (durations.empty() || durations.back().duration != 0 || durations.back().count == 0) return 0;
  const std::uint32_t empty = durations.back().count;
  std::size_t changedFrom = durations.size() - 1;
  durations.pop_back();
  std::uint32_t grown = empty;
  if (!durations.empty() && durations.back().duration > empty) {
    // The sample before lends them a unit each: [its run but one][it, shorter][the empty ones].
    const DurationRun lender = durations.back();
    changedFrom = durations.size() - 1;
    durations.pop_back();
    if (lender.count > 1) durations.push_back({lender.count - 1, lender.duration});
    durations.push_back({1, lender.duration - empty});
    grown = 0;
  }
  if (!durations.empty() && durations.back().duration == 1 && durations.back().count <= UINT32_MAX - empty)
    durations.back().count += empty;
  else
    durations.push_back({empty, 1});
  // Prefix entries up to the first changed run depend only on the runs before it.
  if (s_.durationRunFirst.size() > changedFrom) {
    s_.durationRunFirst.resize(changedFrom);
    s_.durationRunStart.resize(changedFrom);
  }
  return grown;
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
void ExpandSizes(SampleTableState& t) {
  if (t.constantSize == 0) return;
  t.sizes.assign(t.sampleCount, t.constantSize);
  t.constantSize = 0;
  t.sizeBlockStart.clear();
}

// All samples so far as sync samples, before the first one that is not.
void ListSyncSamples(SampleTableState& t) {
  if (!t.allSync) return;
  t.syncSamples.clear();
  t.syncSamples.reserve(t.sampleCount);
  for (std::uint32_t s = 0; s < t.sampleCount; ++s) t.syncSamples.push_back(s);
  t.allSync = false;
  t.checkedSyncSamples = 0;
}

// Calls visit(value, n) for the parts of the runs that cover samples [first, first + count).
// False when the runs end first (a table that does not hold together).
template <typename Run, typename Visit>
bool WalkRuns(const std::vector<Run>& runs, const std::vector<std::uint32_t>& runFirst,
              std::uint32_t first, std::uint32_t count, Visit visit) {
  if (runFirst.empty() || runFirst.size() != runs.size()) return false;
  std::size_t r = SampleTableState::RunOf(runFirst, first);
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

// Durations of src's samples [first, first + count) as runs in the destination's time scale.
// Each sample's end is its cumulative start converted and rounded, so no drift builds up; a
// sample that lasts keeps at least one unit, so nothing that plays becomes empty.
OSErr RangeDurations(const SampleTableState& src, std::uint32_t first, std::uint32_t count,
                     bool sameScale, const TimeRatio& ratio, std::vector<DurationRun>* added) {
  if (sameScale) {
    auto copy = [&](const DurationRun& run, std::uint32_t n) {
      PushDuration(*added, run.duration, n);
      return true;
    };
    return WalkRuns(src.durations, src.durationRunFirst, first, count, copy) ? noErr
                                                                             : invalidSampleTable;
  }
  OSErr status = noErr;
  std::int64_t sourceEnd = 0;
  std::int64_t prevEnd = 0;
  auto convert = [&](const DurationRun& run, std::uint32_t n) {
    // Where the run starts on an exact converted time and each duration converts exactly,
    // no sample rounds: the run stays one run, whatever its length.
    const Rescaled start = Rescale(sourceEnd, ratio, Rounding::kNearest);
    const Rescaled converted = Rescale(run.duration, ratio, Rounding::kNearest);
    if (run.duration > 0 && start.exact && !start.overflow && start.value == prevEnd &&
        converted.exact && !converted.overflow) {
      const __int128 duration = converted.value;
      const __int128 newSourceEnd = sourceEnd + __int128(run.duration) * n;
      const __int128 newEnd = prevEnd + duration * n;
      if (duration > std::int64_t(UINT32_MAX) || newSourceEnd > INT64_MAX || newEnd > INT64_MAX) {
        status = invalidDuration;
        return false;
      }
      PushDuration(*added, std::uint32_t(duration), n);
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
      std::int64_t end = Rescale(sourceEnd, ratio, Rounding::kNearest).Saturated();
      end = std::max(end, prevEnd + (run.duration > 0 ? 1 : 0));
      if (end - prevEnd > std::int64_t(UINT32_MAX)) {
        status = invalidDuration;  // stts holds 32-bit sample durations
        return false;
      }
      PushDuration(*added, std::uint32_t(end - prevEnd), 1);
      prevEnd = end;
    }
    return true;
  };
  if (!WalkRuns(src.durations, src.durationRunFirst, first, count, convert))
    return status != noErr ? status : OSErr(invalidSampleTable);
  return noErr;
}

// Composition offsets of the same samples, converted like the durations. A source without
// offsets adds zeros only when the destination already has offsets.
OSErr RangeOffsets(const SampleTableState& src, std::uint32_t first, std::uint32_t count,
                   bool sameScale, const TimeRatio& ratio, bool destinationHasOffsets,
                   std::vector<OffsetRun>* added) {
  if (src.compositionOffsets.empty()) {
    if (destinationHasOffsets) PushOffset(*added, 0, count);
    return noErr;
  }
  OSErr status = noErr;
  auto copy = [&](const OffsetRun& run, std::uint32_t n) {
    std::int64_t offset = run.offset;
    if (!sameScale) offset = Rescale(offset, ratio, Rounding::kNearest).Saturated();
    if (offset < INT32_MIN || offset > INT32_MAX) {
      status = invalidTime;  // ctts holds 32-bit offsets
      return false;
    }
    PushOffset(*added, std::int32_t(offset), n);
    return true;
  };
  if (!WalkRuns(src.compositionOffsets, src.offsetRunFirst, first, count, copy))
    return status != noErr ? status : OSErr(invalidSampleTable);
  return noErr;
}

// One chunk per source chunk the range touches; the first one may start mid-chunk.
void AppendChunks(SampleTableState& t, const SampleTable& source, std::uint32_t firstChunk,
                  std::uint32_t first, std::uint32_t count, const std::vector<std::uint32_t>& descMap) {
  const std::vector<Chunk>& chunks = source.Chunks();
  const std::uint64_t rangeEnd = std::uint64_t(first) + count;
  const std::uint32_t base = t.sampleCount;
  // Where sample s lies: in the last chunk that starts at or before it (an empty chunk lends
  // its place to the next one). s only grows, so that chunk is walked to, not searched for.
  std::uint32_t holder = firstChunk;
  for (std::uint32_t chunk = firstChunk, s = first; s < rangeEnd && chunk < chunks.size(); ++chunk) {
    const Chunk& c = chunks[chunk];
    holder = std::max(holder, chunk);
    while (holder + 1 < chunks.size() && chunks[holder + 1].firstSample <= s) ++holder;
    const Chunk& h = chunks[holder];
    t.chunks.push_back({h.offset + source.BytesBetween(h.firstSample, s), base + (s - first),
                        descMap[c.descIndex - 1]});
    s = c.firstSample + source.ChunkSampleCount(chunk);
  }
}

// A constant size stays constant while both sides share it; otherwise every size is listed.
void AppendSizes(SampleTableState& t, const SampleTableState& src, std::uint32_t first,
                 std::uint32_t count) {
  const bool sameConstant =
      src.constantSize != 0 && (t.constantSize == src.constantSize || t.sampleCount == 0);
  if (sameConstant && (t.sampleCount == 0 || t.constantSize != 0)) {
    t.constantSize = src.constantSize;
    return;
  }
  ExpandSizes(t);
  // Grow geometrically: an exact reserve per append would copy the table on every join.
  std::vector<std::uint32_t>& sizes = t.sizes;
  if (sizes.capacity() < sizes.size() + count)
    sizes.reserve(std::max<std::size_t>(sizes.size() + count, 2 * sizes.capacity()));
  if (src.constantSize != 0)
    sizes.insert(sizes.end(), count, src.constantSize);
  else
    sizes.insert(sizes.end(), src.sizes.begin() + first, src.sizes.begin() + first + count);
}

void AppendSyncSamples(SampleTableState& t, const SampleTableState& src, std::uint32_t first,
                       std::uint32_t count) {
  if (t.allSync && src.allSync) return;
  const std::uint32_t base = t.sampleCount;
  const std::uint64_t rangeEnd = std::uint64_t(first) + count;
  ListSyncSamples(t);
  if (src.allSync) {
    for (std::uint32_t s = first; s < rangeEnd; ++s) t.syncSamples.push_back(base + s - first);
  } else {
    auto lo = std::lower_bound(src.syncSamples.begin(), src.syncSamples.end(), first);
    for (auto it = lo; it != src.syncSamples.end() && *it < rangeEnd; ++it)
      t.syncSamples.push_back(base + *it - first);
  }
}

}  // namespace

OSErr SampleTableBuilder::AppendRange(const SampleTable& source, std::uint32_t first,
                                      std::uint32_t count, const std::vector<std::uint32_t>& descMap,
                                      std::int32_t srcTimeScale, std::int32_t dstTimeScale) {
  const SampleTableState& src = source.s_;
  if (count == 0 || first >= src.sampleCount) return noErr;
  count = std::min(count, src.sampleCount - first);
  if (count > UINT32_MAX - s_.sampleCount) return memFullErr;  // sample numbers are 32-bit
  if (src.chunks.empty()) return invalidSampleTable;
  if (src.constantSize == 0 && src.sizes.size() < std::uint64_t(first) + count) return invalidSampleTable;
  const std::uint32_t firstChunk = source.ChunkIndexOf(first);
  const std::uint64_t rangeEnd = std::uint64_t(first) + count;
  std::size_t endChunk = firstChunk;
  for (; endChunk < src.chunks.size() && src.chunks[endChunk].firstSample < rangeEnd; ++endChunk)
    if (src.chunks[endChunk].descIndex - 1 >= descMap.size()) return invalidSampleTable;

  // Times first, into runs of their own: they are the part that can fail, and a failure must
  // leave this table as it was.
  const bool sameScale = srcTimeScale == dstTimeScale || srcTimeScale <= 0 || dstTimeScale <= 0;
  const TimeRatio ratio = ScaleRatio(srcTimeScale, dstTimeScale);
  std::vector<DurationRun> addedDurations;
  if (OSErr err = RangeDurations(src, first, count, sameScale, ratio, &addedDurations); err != noErr)
    return err;
  std::vector<OffsetRun> addedOffsets;
  if (OSErr err = RangeOffsets(src, first, count, sameScale, ratio, !s_.compositionOffsets.empty(),
                               &addedOffsets);
      err != noErr)
    return err;

  const std::uint32_t base = s_.sampleCount;
  // Room for the chunks at once, growing geometrically: pushed one by one, a table of many
  // chunks is copied again at every doubling.
  std::vector<Chunk>& chunks = s_.chunks;
  if (chunks.capacity() < chunks.size() + (endChunk - firstChunk))
    chunks.reserve(std::max(chunks.size() + (endChunk - firstChunk), 2 * chunks.capacity()));
  AppendChunks(s_, source, firstChunk, first, count, descMap);
  AppendSizes(s_, src, first, count);
  for (const DurationRun& run : addedDurations) PushDuration(s_.durations, run.duration, run.count);
  if (!addedOffsets.empty()) {
    if (s_.compositionOffsets.empty() && base > 0) PushOffset(s_.compositionOffsets, 0, base);
    for (const OffsetRun& run : addedOffsets) PushOffset(s_.compositionOffsets, run.offset, run.count);
  }
  AppendSyncSamples(s_, src, first, count);

  s_.sampleCount += count;
  // Keeps Duration() and the next finish O(what was appended).
  s_.ExtendPrefixes();
  s_.ExtendSizeBlocks();
  return noErr;
}

void SampleTableBuilder::AppendSample(std::uint64_t offset, std::uint32_t size,
                                      std::uint32_t duration, std::int32_t compositionOffset,
                                      bool sync, std::uint32_t descIndex, bool newChunk) {
  SampleTableState& t = s_;
  const std::uint32_t s = t.sampleCount;
  if (t.chunks.empty() || newChunk || t.chunks.back().descIndex != descIndex)
    t.chunks.push_back({offset, s, descIndex});
  if (s == 0) {
    t.constantSize = size;
    t.sizeBlockStart.clear();
  } else if (t.constantSize != size) {
    ExpandSizes(t);
  }
  // A zero constant means "per-sample sizes", so a first sample of size 0 starts the table.
  if (t.constantSize == 0) t.sizes.push_back(size);
  PushDuration(t.durations, duration, 1);
  if (compositionOffset != 0 && t.compositionOffsets.empty() && s > 0)
    PushOffset(t.compositionOffsets, 0, s);
  if (compositionOffset != 0 || !t.compositionOffsets.empty())
    PushOffset(t.compositionOffsets, compositionOffset, 1);
  if (!sync) ListSyncSamples(t);
  if (!t.allSync && sync) t.syncSamples.push_back(s);
  ++t.sampleCount;
  // The prefixes catch up once, when the builder is finished.
}

}  // namespace tvx
