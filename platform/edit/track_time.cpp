/*
 * Maps movie time to media samples by walking a track's edit list and summing edit durations to
 * find where each edit starts. NextSampleTime finds the next sample boundary shown at or after a
 * time, with how long that sample stays on screen. TrackToMediaTime converts a single time, and
 * TrackOffset finds where the first shown media begins. Empty edits (media time below zero) move
 * movie time forward but show nothing.
 */
#include "track_time.h"

#include <algorithm>

#include "../model/time_scale.h"
#include "edit_list.h"

namespace tvx {

namespace {

// Media time shown `movieDelta` units into an edit, rounded down so a sample is only counted
// once it has started.
std::int64_t MediaOffsetFloor(std::int64_t movieDelta, Fixed rate, const EditScales& s) {
  return Rescale(movieDelta, MovieToMediaRatio(s, rate), Rounding::kFloor).Saturated();
}

}  // namespace

InterestingTime NextSampleTime(const Track& track, std::int64_t time, bool edgeOk) {
  const SampleTable& table = track.media.samples;
  const EditScales scales = ScalesOf(track);
  InterestingTime none;
  if (table.SampleCount() == 0) return none;
  // edgeOk decides whether a boundary exactly at `time` counts as after it.
  auto after = [&](std::int64_t t) { return edgeOk ? t >= time : t > time; };

  std::int64_t editStart = 0;
  for (const Edit& e : track.edits) {
    const std::int64_t editEnd = editStart + e.duration;
    // Edits that are empty, zero-length, reversed, or end at or before `time` are passed over.
    if (e.mediaTime < 0 || e.duration <= 0 || e.rate < 0 || editEnd <= time) {
      editStart = editEnd;
      continue;
    }
    // Media time where this edit stops showing media.
    const std::int64_t mediaEnd =
        e.mediaTime +
        Rescale(e.duration, MovieToMediaRatio(scales, e.rate), Rounding::kNearest).Saturated();
    auto movieTimeOf = [&](std::int64_t mediaTime) -> std::int64_t {
      if (e.rate == 0) return editStart;  // a still reaches no other media time
      return editStart +
             Rescale(mediaTime - e.mediaTime, MediaToMovieRatio(scales, e.rate), Rounding::kNearest)
                 .Saturated();
    };
    std::int64_t candidate = -1;
    std::uint32_t sample = 0;
    // When the whole edit lies after `time`, its start is the answer, showing the sample at its
    // media time.
    if (after(editStart)) {
      candidate = editStart;
      sample = table.SampleAtTime(e.mediaTime);
    } else {
      std::int64_t shown = e.mediaTime + MediaOffsetFloor(time - editStart, e.rate, scales);
      std::uint32_t s = table.SampleAtTime(shown);
      // Rounding into movie time can put a neighbouring start on either side of `time`.
      if (s > 0) --s;
      for (; s < table.SampleCount(); ++s) {
        std::int64_t start = table.SampleTime(s);
        if (start >= mediaEnd) break;
        // A sample starting at or before the edit's media time is already the edit's first frame,
        // so it is not a new boundary inside the edit.
        if (start <= e.mediaTime) continue;
        std::int64_t t = movieTimeOf(start);
        if (t >= editEnd) break;
        if (after(t)) {
          candidate = t;
          sample = s;
          break;
        }
      }
    }
    if (candidate >= 0) {
      // The result lasts until the sample ends or the edit ends, whichever comes first. The max
      // with 0 absorbs rounding.
      std::int64_t end = editEnd;
      std::int64_t sampleEnd = table.SampleTime(sample) + table.SampleDuration(sample);
      if (sampleEnd < mediaEnd) end = std::min(end, movieTimeOf(sampleEnd));
      return {candidate, std::max<std::int64_t>(0, end - candidate)};
    }
    editStart = editEnd;
  }
  return none;
}

std::int64_t TrackToMediaTime(const Track& track, std::int64_t t) {
  // Negative times, times past the last edit, and times inside empty edits all give -1.
  if (t < 0) return -1;
  const EditScales scales = ScalesOf(track);
  std::int64_t start = 0;
  for (const Edit& e : track.edits) {
    if (t < start + e.duration) {
      if (e.mediaTime < 0) return -1;
      return e.mediaTime + MediaOffsetFloor(t - start, e.rate, scales);
    }
    start += e.duration;
  }
  return -1;
}

std::int64_t TrackOffset(const Track& track) {
  std::int64_t start = 0;
  for (const Edit& e : track.edits) {
    // The first edit with media and a positive duration. An empty list, or one with only empty
    // edits, gives 0.
    if (e.mediaTime >= 0 && e.duration > 0) return start;
    start += e.duration;
  }
  return 0;
}

}  // namespace tvx
