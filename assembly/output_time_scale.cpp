#include "assembly/output_time_scale.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

using Wide = __int128;

constexpr std::int64_t kMostUnits = std::numeric_limits<TimeValue>::max();
// A new time scale rounds each edit's duration on its own, so a coarser scale leaves room
// for that in every track.
constexpr std::int64_t kRoundingRoom = kMostUnits / 1024;

struct Span {
  TimeValue64 units = 0;
  TimeScale scale = 0;
  /// The span in units of `to`, rounded up.
  Wide In(TimeScale to) const { return (Wide(units) * to + scale - 1) / scale; }
};

/// The units the joined movie lasts in time scale `to`.
Wide Joined(const Span& output, const Span& later, TimeScale to, bool endToEnd) {
  const Wide a = output.In(to);
  const Wide b = later.In(to);
  return endToEnd ? a + b : std::max(a, b);
}

/// The largest divisor of n that is at most limit (1 at least).
TimeScale LargestDivisorUpTo(TimeScale n, TimeScale limit) {
  TimeScale best = 1;
  for (TimeScale i = 1; std::int64_t(i) * i <= n; ++i) {
    if (n % i != 0) continue;
    if (i <= limit) best = std::max(best, i);
    if (n / i <= limit) best = std::max(best, n / i);
  }
  return best;
}

}  // namespace

void FitOutputTimeScale(Movie later, Movie output, bool endToEnd) {
  const Span out{GetMovieDuration64(output), GetMovieTimeScale(output)};
  const Span add{GetMovieDuration64(later), GetMovieTimeScale(later)};
  if (out.scale <= 0 || add.scale <= 0 || out.units < 0 || add.units < 0) return;
  if (Joined(out, add, out.scale, endToEnd) <= kMostUnits) return;
  // The units needed grow with the time scale: the finest that holds them, by bisection.
  TimeScale lo = 0;  // holds (0 holds nothing, so lo stays 0 when even 1 does not)
  TimeScale hi = out.scale;  // does not hold
  while (hi - lo > 1) {
    const TimeScale mid = lo + (hi - lo) / 2;
    if (Joined(out, add, mid, endToEnd) <= kMostUnits - kRoundingRoom)
      lo = mid;
    else
      hi = mid;
  }
  if (lo == 0) return;  // longer than any time scale holds: the join reports what fails
  const TimeScale divisor = LargestDivisorUpTo(out.scale, lo);
  SetMovieTimeScale(output, std::int64_t(divisor) * 2 >= lo ? divisor : lo);
}
