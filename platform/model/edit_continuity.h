// When an edit carries on where the one before it stops, so that the two can be one edit.
#pragma once

#include "movie_model.h"
#include "time_scale.h"

namespace tvx {

/// How closely an edit must start where the one before it stops to continue it.
enum class Continuity {
  /// It starts at the earlier edit's media end rounded to the nearest media unit: as one edit
  /// they show the same media to the media's precision. A still (rate 0) continues a still of
  /// the same frame.
  kMediaUnit,
  /// The earlier edit's duration is the movie time from its media time to the later one's,
  /// rounded down or up: as one edit they show the same media to the movie's precision, which is
  /// all that durations rounded to movie units keep of a join. Stills continue nothing.
  kMovieUnit,
};

/// Whether b shows the media from where a stops, at a's rate, so that a followed by b plays as
/// one edit lasting both durations. Empty edits continue nothing.
bool EditContinues(const Edit& a, const Edit& b, const EditScales& scales, Continuity within);

/// Whether a followed by b can be one edit: both empty, or b continues a.
inline bool EditsJoin(const Edit& a, const Edit& b, const EditScales& scales, Continuity within) {
  return (a.mediaTime < 0 && b.mediaTime < 0) || EditContinues(a, b, scales, within);
}

}  // namespace tvx
