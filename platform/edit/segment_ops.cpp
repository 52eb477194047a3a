/*
 * Movie-wide edits done only by rewriting each track's edit list, using that track's own scales
 * from ScalesOf. ChangeMovieTimeScale converts edits and the movie's marked times, and
 * DeleteSegment cuts a range out of every track. ScaleSegment scales copies of all the edit lists
 * before touching the movie, so the change is all or nothing.
 */
#include "segment_ops.h"

#include <algorithm>

#include "../model/time_scale.h"
#include "edit_list.h"

namespace tvx {

void ChangeMovieTimeScale(Movie& movie, TimeScale timeScale) {
  const TimeScale from = movie.timeScale;
  // When the target scale is not positive, nothing changes. When the old scale is not positive, or
  // equals the target, the positive target is stored and no times are converted.
  if (timeScale <= 0 || from <= 0 || from == timeScale) {
    if (timeScale > 0) movie.timeScale = timeScale;
    return;
  }
  movie.timeScale = timeScale;
  for (auto& track : movie.tracks) {
    RescaleEditDurations(track->edits, from, timeScale);
    NormalizeEdits(track->edits, ScalesOf(*track));
  }
  auto rescale = [&](std::int64_t& t) {
    t = Rescale(t, ScaleRatio(from, timeScale), Rounding::kNearest).Saturated();
  };
  // The selection and preview keep their ends where they were, like edit boundaries.
  std::int64_t selectionEnd = movie.selectionTime + movie.selectionDuration;
  std::int64_t previewEnd = movie.previewTime + movie.previewDuration;
  // The ends are rounded on their own and the duration is their difference. For example, at 600 to
  // 1000, selection 1 with duration 1 becomes time 2 and end 3, so the duration stays 1. Rescaling
  // the duration directly would give 2.
  rescale(movie.selectionTime);
  rescale(selectionEnd);
  movie.selectionDuration = selectionEnd - movie.selectionTime;
  rescale(movie.previewTime);
  rescale(previewEnd);
  movie.previewDuration = previewEnd - movie.previewTime;
  rescale(movie.posterTime);
  rescale(movie.currentTime);
}

void DeleteSegment(Movie& movie, std::int64_t start, std::int64_t duration) {
  if (duration <= 0 || start < 0) return;
  for (auto& track : movie.tracks) RemoveEditRange(track->edits, start, duration, ScalesOf(*track));
}

OSErr ScaleSegment(Movie& movie, std::int64_t start, std::int64_t oldDuration,
                   std::int64_t newDuration) {
  // Returns invalidDuration with the movie untouched.
  if (oldDuration <= 0 || newDuration <= 0 || start < 0) return invalidDuration;
  std::vector<std::vector<Edit>> scaled;
  scaled.reserve(movie.tracks.size());
  for (const auto& track : movie.tracks) {
    // Each track's edits are scaled on a copy, so a failure or overflow in a later track leaves
    // earlier tracks unchanged.
    std::vector<Edit> edits = track->edits;
    if (!ScaleEditRange(edits, start, oldDuration, newDuration, ScalesOf(*track)))
      return invalidDuration;
    if (!FitsTimeValue(TotalDuration(edits))) return invalidDuration;
    scaled.push_back(std::move(edits));
  }
  // The edit lists are swapped in only after every track has passed both checks.
  for (std::size_t i = 0; i < scaled.size(); ++i) movie.tracks[i]->edits.swap(scaled[i]);
  return noErr;
}

}  // namespace tvx
