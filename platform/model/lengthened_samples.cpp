#include "lengthened_samples.h"

#include <algorithm>
#include <limits>

namespace tvx {

LengthenedSamples::LengthenedSamples(const SampleTable& table) : table_(table) {
  const std::vector<DurationRun>& runs = table.Durations();
  runFirst_.reserve(runs.size());
  runStart_.reserve(runs.size());
  std::uint64_t first = 0;
  std::int64_t start = 0;
  for (const DurationRun& run : runs) {
    runFirst_.push_back(std::uint32_t(std::min<std::uint64_t>(first, UINT32_MAX)));
    runStart_.push_back(start);
    first += run.count;
    start += std::int64_t(run.count) * run.duration;
  }
}

std::int64_t LengthenedSamples::Moved(std::uint32_t sample) const {
  std::int64_t sum = 0;
  for (std::size_t i = std::min<std::size_t>(sample, movedTree_.size()); i > 0; i &= i - 1)
    sum += movedTree_[i - 1];
  return sum;
}

std::int64_t LengthenedSamples::SampleTime(std::uint32_t sample) const {
  return table_.SampleTime(sample) + Moved(sample);
}

std::uint32_t LengthenedSamples::SampleDuration(std::uint32_t sample) const {
  auto it = extra_.find(sample);
  return std::uint32_t(table_.SampleDuration(sample) + (it == extra_.end() ? 0 : it->second));
}

std::uint32_t LengthenedSamples::SampleAtTime(std::int64_t t) const {
  const std::uint32_t count = table_.SampleCount();
  if (count == 0 || runFirst_.empty()) return 0;
  if (t < 0) t = 0;
  // The last run that starts by t (a run of no samples before one starting at the same time
  // gives way to it), as SampleTable does; lengthening only splits runs, so the answer lies in
  // one of this table's runs.
  std::size_t lo = 0;
  std::size_t hi = runFirst_.size();
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (runStart_[mid] + Moved(runFirst_[mid]) <= t)
      lo = mid;
    else
      hi = mid;
  }
  const DurationRun& run = table_.Durations()[lo];
  const std::uint32_t first = runFirst_[lo];
  if (run.count == 0) return std::min(first, count - 1);
  // Its last sample that starts by t.
  std::uint32_t a = first;
  std::uint32_t b = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(first) + run.count, count));
  while (b - a > 1) {
    const std::uint32_t mid = a + (b - a) / 2;
    if (SampleTime(mid) <= t)
      a = mid;
    else
      b = mid;
  }
  // Inside a stretch of samples that last nothing, the first one holds t (as in SampleTable,
  // which answers the first sample of such a run); a lengthened sample is a run of its own.
  if (run.duration != 0 || extra_.count(a) != 0) return std::min(a, count - 1);
  auto before = extra_.lower_bound(a);
  std::uint32_t stretchFirst = first;
  if (before != extra_.begin() && std::prev(before)->first >= first)
    stretchFirst = std::prev(before)->first + 1;
  return std::min(stretchFirst, count - 1);
}

bool LengthenedSamples::Lengthen(std::uint32_t sample, std::uint32_t extra) {
  if (extra == 0) return true;
  if (sample >= table_.SampleCount()) return false;
  if (std::uint64_t(SampleDuration(sample)) + extra > std::numeric_limits<std::uint32_t>::max())
    return false;
  Change(sample, extra);
  return true;
}

bool LengthenedSamples::Shorten(std::uint32_t sample, std::uint32_t less) {
  if (less == 0) return true;
  if (sample >= table_.SampleCount() || SampleDuration(sample) <= less) return false;
  Change(sample, -std::int64_t(less));
  return true;
}

void LengthenedSamples::Change(std::uint32_t sample, std::int64_t units) {
  extra_[sample] += units;
  if (movedTree_.empty()) movedTree_.assign(table_.SampleCount(), 0);
  // Samples after this one start that much later (earlier).
  for (std::size_t i = std::size_t(sample) + 1; i <= movedTree_.size(); i += i & (~i + 1))
    movedTree_[i - 1] += units;
}

std::vector<DurationRun> LengthenedSamples::Runs() const {
  const std::vector<DurationRun>& runs = table_.Durations();
  std::vector<DurationRun> out;
  out.reserve(runs.size() + 2 * extra_.size());
  auto next = extra_.begin();
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const DurationRun& run = runs[r];
    const std::uint64_t end = std::uint64_t(runFirst_[r]) + run.count;
    std::uint64_t from = runFirst_[r];
    if (run.count == 0) {
      out.push_back(run);
      continue;
    }
    for (; next != extra_.end() && next->first < end; ++next) {
      const std::uint32_t sample = next->first;
      if (sample > from) out.push_back({std::uint32_t(sample - from), run.duration});
      out.push_back({1, std::uint32_t(run.duration + next->second)});
      from = std::uint64_t(sample) + 1;
    }
    if (end > from) out.push_back({std::uint32_t(end - from), run.duration});
  }
  return out;
}

}  // namespace tvx
