// Times in one time scale expressed in another, and movie time turned into media time through an
// edit's rate and back: every such conversion in the engine goes through Rescale, so how times
// round and what happens when they outgrow 64 bits is decided here once.
#pragma once

#include <cstdint>
#include <limits>

#include "../MacTypes.h"

namespace tvx {

/// The time scale of a new movie or media, and the one assumed for a scale of zero.
inline constexpr TimeScale kDefaultTimeScale = 600;

/// How a converted time that falls between two units is rounded.
enum class Rounding {
  kNearest,  // to the nearer unit; a half goes away from zero
  kFloor,    // down, towards negative infinity
  kCeiling,  // up, towards positive infinity
};

/// The factor a time is multiplied by: num / den, with den > 0 (den <= 0 converts nothing).
/// |num| and den stay within 63 bits, so value x num is exact in 128 bits.
struct TimeRatio {
  std::int64_t num = 1;
  std::int64_t den = 1;
};

/// The time scales an edit is expressed in: its duration in movie units, its media time in
/// media units.
struct EditScales {
  TimeScale movie = kDefaultTimeScale;
  TimeScale media = kDefaultTimeScale;
};

/// From units of the time scale `from` to units of `to`; both > 0.
constexpr TimeRatio ScaleRatio(TimeScale from, TimeScale to) { return {to, from}; }

/// Movie time to the media time an edit playing at `rate` (16.16) goes through in it.
constexpr TimeRatio MovieToMediaRatio(const EditScales& scales, Fixed rate) {
  return {std::int64_t(scales.media) * rate, std::int64_t(scales.movie) * fixed1};
}

/// Media time to the movie time an edit playing at `rate` (> 0) takes to go through it.
constexpr TimeRatio MediaToMovieRatio(const EditScales& scales, Fixed rate) {
  return {std::int64_t(scales.movie) * fixed1, std::int64_t(scales.media) * rate};
}

/// A converted time.
struct Rescaled {
  /// The result, rounded; when it overflows, the int64 limit it went past.
  std::int64_t value = 0;
  /// The result does not fit 64 bits (or the ratio had no positive denominator).
  bool overflow = false;
  /// The conversion needed no rounding.
  bool exact = true;

  /// The value held at the int64 limits: for callers to which a time too large to hold is as
  /// good as the largest one.
  std::int64_t Saturated() const { return value; }
};

/// value x ratio, rounded as asked; overflow is reported, never wrapped.
[[nodiscard]] Rescaled Rescale(std::int64_t value, TimeRatio ratio, Rounding rounding);

/// a + b, held at the int64 limits instead of overflowing.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return sum;
}

/// Whether a 64-bit time fits the toolbox's 32-bit TimeValue.
inline bool FitsTimeValue(std::int64_t t) {
  return t >= std::numeric_limits<TimeValue>::min() && t <= std::numeric_limits<TimeValue>::max();
}

}  // namespace tvx
