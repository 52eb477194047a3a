/*
 * Edits one track's edit list in movie time by splitting it at boundaries and splicing vectors of
 * edits. SplitEditsAt is the shared primitive: copy, remove, insert and scale each split at both
 * ends of their range, then NormalizeEdits merges the pieces that continue each other.
 * CopyEditRange and ScaleEditRange work on a copy, so a refused scale leaves the caller's list
 * untouched. When an edit is split, its tail's media time advances by the head's length converted
 * at the edit's rate.
 */
#include "edit_list.h"

#include <algorithm>
#include <limits>

#include "../model/edit_continuity.h"
#include "../model/time_scale.h"

namespace tvx {

EditScales ScalesOf(const Track& track) {
  EditScales s;
  // A missing movie or a scale that is not positive keeps the EditScales default.
  if (track.movie != nullptr && track.movie->timeScale > 0) s.movie = track.movie->timeScale;
  if (track.media.timeScale > 0) s.media = track.media.timeScale;
  return s;
}

std::int64_t TotalDuration(const std::vector<Edit>& edits) {
  std::int64_t total = 0;
  for (const Edit& e : edits) total += e.duration;
  return total;
}

std::size_t SplitEditsAt(std::vector<Edit>& edits, std::int64_t t, const EditScales& scales) {
  std::int64_t start = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // When t is at or before this edit's start, that edit already begins at t and nothing is
    // split; a negative t returns 0.
    if (t <= start) return i;
    std::int64_t end = start + edits[i].duration;
    if (t < end) {
      Edit tail = edits[i];
      std::int64_t head = t - start;
      tail.duration = end - t;
      // An empty edit (mediaTime -1) stays empty. A showing tail starts later in the media by the
      // head's converted length: for example, a head of 300 at movie scale 600 and media scale
      // 1000, at rate 1, adds 500.
      if (tail.mediaTime >= 0)
        tail.mediaTime +=
            Rescale(head, MovieToMediaRatio(scales, tail.rate), Rounding::kNearest).Saturated();
      edits[i].duration = head;
      edits.insert(edits.begin() + std::ptrdiff_t(i) + 1, tail);
      return i + 1;
    }
    start = end;
  }
  return edits.size();
}

void NormalizeEdits(std::vector<Edit>& edits, const EditScales& scales) {
  std::vector<Edit> out;
  out.reserve(edits.size());
  for (const Edit& e : edits) {
    if (e.duration <= 0) continue;
    if (!out.empty() && EditsJoin(out.back(), e, scales, Continuity::kMediaUnit)) {
      out.back().duration += e.duration;
      continue;
    }
    out.push_back(e);
  }
  while (!out.empty() && out.back().mediaTime < 0) out.pop_back();
  edits.swap(out);
}

std::vector<Edit> CopyEditRange(const std::vector<Edit>& edits, std::int64_t start,
                                std::int64_t duration, const EditScales& scales) {
  std::vector<Edit> work = edits;
  std::size_t first = SplitEditsAt(work, start, scales);
  // The second split only inserts at or after `first`, so that index stays valid.
  std::size_t last = SplitEditsAt(work, start + duration, scales);
  std::vector<Edit> segment(work.begin() + std::ptrdiff_t(first), work.begin() + std::ptrdiff_t(last));
  // A list that ends before the range is padded, so the segment always spans `duration`.
  std::int64_t covered = TotalDuration(segment);
  if (covered < duration) segment.push_back(Edit{duration - covered, -1, fixed1});
  return segment;
}

void RemoveEditRange(std::vector<Edit>& edits, std::int64_t start, std::int64_t duration,
                     const EditScales& scales) {
  std::size_t first = SplitEditsAt(edits, start, scales);
  std::size_t last = SplitEditsAt(edits, start + duration, scales);
  edits.erase(edits.begin() + std::ptrdiff_t(first), edits.begin() + std::ptrdiff_t(last));
  NormalizeEdits(edits, scales);
}

void InsertEditsAt(std::vector<Edit>& edits, const std::vector<Edit>& segment, std::int64_t at,
                   const EditScales& scales) {
  std::int64_t total = TotalDuration(edits);
  std::size_t index;
  // Past the end, an empty edit pads up to `at`, and the segment is appended after it.
  if (at > total) {
    edits.push_back(Edit{at - total, -1, fixed1});
    index = edits.size();
  } else {
    index = SplitEditsAt(edits, at, scales);
  }
  edits.insert(edits.begin() + std::ptrdiff_t(index), segment.begin(), segment.end());
  NormalizeEdits(edits, scales);
}

void RescaleEditDurations(std::vector<Edit>& edits, TimeScale fromScale, TimeScale toScale) {
  if (fromScale == toScale || fromScale <= 0 || toScale <= 0) return;
  std::int64_t oldStart = 0;
  std::int64_t newStart = 0;
  for (Edit& e : edits) {
    // Boundaries, not durations, are rounded, so errors do not accumulate. For example, three
    // showing edits of 1 at scale 600 rescaled to 1 all round to 0, but the floor keeps ends at 1,
    // 2 and 3.
    std::int64_t oldEnd = SaturatingAdd(oldStart, e.duration);
    std::int64_t newEnd =
        Rescale(oldEnd, ScaleRatio(fromScale, toScale), Rounding::kNearest).Saturated();
    // An edit that shows something keeps at least one unit, so a short movie rescaled into a
    // coarse time scale still plays instead of vanishing; later boundaries catch up.
    const bool shows = e.mediaTime >= 0 && e.duration > 0;
    newEnd = std::max(newEnd, newStart + (shows ? 1 : 0));
    e.duration = newEnd - newStart;
    oldStart = oldEnd;
    newStart = newEnd;
  }
}

bool ScaleEditRange(std::vector<Edit>& edits, std::int64_t start, std::int64_t oldDuration,
                    std::int64_t newDuration, const EditScales& scales) {
  std::vector<Edit> work = edits;
  std::size_t first = SplitEditsAt(work, start, scales);
  std::size_t last = SplitEditsAt(work, start + oldDuration, scales);
  // Durations scale by new/old and rates by old/new: squeezing 200 into 100 doubles each rate.
  const TimeRatio stretch{newDuration, oldDuration};
  const TimeRatio speed{oldDuration, newDuration};
  // These positions are relative to `start`, which is valid because the split puts an edit
  // boundary exactly there.
  std::int64_t oldPos = 0;
  std::int64_t newPos = 0;
  for (std::size_t i = first; i < last; ++i) {
    Edit& e = work[i];
    std::int64_t oldEnd = oldPos + e.duration;
    std::int64_t newEnd = Rescale(oldEnd, stretch, Rounding::kNearest).Saturated();
    e.duration = newEnd - newPos;
    if (e.mediaTime >= 0 && e.rate != 0) {  // a dwell holds its frame however long it lasts
      std::int64_t rate = Rescale(e.rate, speed, Rounding::kNearest).Saturated();
      // Returning here skips the swap, so `edits` is unchanged.
      if (rate <= 0 || rate > std::numeric_limits<Fixed>::max()) return false;
      e.rate = Fixed(rate);
    }
    oldPos = oldEnd;
    newPos = newEnd;
  }
  NormalizeEdits(work, scales);
  edits.swap(work);
  return true;
}

}  // namespace tvx
