#include "edit_continuity.h"

namespace tvx {

bool EditContinues(const Edit& a, const Edit& b, const EditScales& scales, Continuity within) {
  if (a.mediaTime < 0 || b.mediaTime < 0 || a.rate != b.rate) return false;
  if (scales.movie <= 0 || scales.media <= 0) return false;
  const std::int64_t step = b.mediaTime - a.mediaTime;  // both are >= 0: no overflow
  if (within == Continuity::kMediaUnit) {
    const Rescaled span =
        Rescale(a.duration, MovieToMediaRatio(scales, a.rate), Rounding::kNearest);
    return !span.overflow && span.value == step;
  }
  if (a.rate <= 0) return false;
  const TimeRatio toMovie = MediaToMovieRatio(scales, a.rate);
  const Rescaled earliest = Rescale(step, toMovie, Rounding::kFloor);
  const Rescaled latest = Rescale(step, toMovie, Rounding::kCeiling);
  // Where one rounding just passes the int64 limit, the other still pins the duration down.
  return !(earliest.overflow && latest.overflow) && earliest.value <= a.duration &&
         a.duration <= latest.value;
}

}  // namespace tvx
