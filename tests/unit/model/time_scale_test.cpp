/*
 * Checks Rescale, which scales a time by a TimeRatio under one of three roundings and reports
 * whether the result is exact or overflowed. Also checks EditContinues and EditsJoin, which decide
 * whether one edit picks up its media where the previous one stopped. Every table row is checked
 * in each rounding mode or at both precisions. The rows give worked numbers for halves, negatives,
 * playback rates and the 64-bit limits.
 */
#include "platform/model/time_scale.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "platform/model/edit_continuity.h"

namespace tvx {
namespace {

// Bounds for the saturation rows: an overflowing result is expected to clamp to one of these.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Each row lists its expected result for nearest, floor and ceiling, then whether that result is
// exact and whether it overflowed.
TEST(Rescale, RoundsAsAskedAndReportsOverflow) {
  struct Case {
    const char* what;
    std::int64_t value;
    TimeRatio ratio;
    std::int64_t nearest, floor, ceiling;
    bool exact = false;
    bool overflow = false;
  };
  // With these scales, 441 media units are 6 movie units at rate 1 and 12 at rate 1/2. One movie
  // unit at rate 1.5 covers 110.25 media units, giving 110, 110, 111. 100 media units at rate 1.5
  // are 100 / 73.5 / 1.5 = 0.907 movie units, giving 1, 0, 1.
  const EditScales sound{600, 44100};  // one movie unit is 73.5 media units at rate 1
  // ScaleRatio(600, 1000) takes 1 to 1000/600 = 1.667, so nearest 2, floor 1, ceiling 2. Halves
  // round away from zero: 1/2 gives 1 and -1/2 gives -1. For 9e18 times 1001/1000, the product
  // needs more than 64 bits, but 9.009e18 itself fits. A rate of 0 makes media-to-movie an
  // overflow whose value is 0.
  const Case cases[] = {
      {"exact", 1200, ScaleRatio(600, 1000), 2000, 2000, 2000, true},
      {"a third past", 1, ScaleRatio(600, 1000), 2, 1, 2},
      {"a third past, negative", -1, ScaleRatio(600, 1000), -2, -2, -1},
      {"a half", 1, ScaleRatio(2, 1), 1, 0, 1},
      {"a half, negative", -1, ScaleRatio(2, 1), -1, -1, 0},
      {"one and a half", 3, ScaleRatio(2, 1), 2, 1, 2},
      {"just under a half, odd denominator", 2, ScaleRatio(5, 1), 0, 0, 1},
      {"zero", 0, ScaleRatio(7, 3), 0, 0, 0, true},
      {"past 64 bits on the way, not at the end", 9'000'000'000'000'000'000, ScaleRatio(1000, 1001),
       9'009'000'000'000'000'000, 9'009'000'000'000'000'000, 9'009'000'000'000'000'000, true},
      {"the largest time unchanged", kMax, ScaleRatio(1, 1), kMax, kMax, kMax, true},
      {"too large", kMax, ScaleRatio(1, 2), kMax, kMax, kMax, true, true},
      {"too small", kMin, ScaleRatio(1, 2), kMin, kMin, kMin, true, true},
      {"negated past the largest", kMin, TimeRatio{-1, 1}, kMax, kMax, kMax, true, true},
      {"movie to media at rate 1", 1, MovieToMediaRatio(sound, fixed1), 74, 73, 74},
      {"movie to media at rate 1.5", 1, MovieToMediaRatio(sound, fixed1 + fixed1 / 2), 110, 110,
       111},
      {"media to movie at rate 1/2", 441, MediaToMovieRatio(sound, fixed1 / 2), 12, 12, 12, true},
      {"media to movie at rate 1.5", 100, MediaToMovieRatio(sound, fixed1 + fixed1 / 2), 1, 0, 1},
      {"a still covers no media", 600, MovieToMediaRatio(sound, 0), 0, 0, 0, true},
      {"nothing reaches media through a still", 100, MediaToMovieRatio(sound, 0), 0, 0, 0, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One input, three roundings: only the mode passed to Rescale differs between the checks.
    const std::pair<Rounding, std::int64_t> modes[] = {{Rounding::kNearest, c.nearest},
                                                       {Rounding::kFloor, c.floor},
                                                       {Rounding::kCeiling, c.ceiling}};
    for (const auto& [rounding, expected] : modes) {
      const Rescaled r = Rescale(c.value, c.ratio, rounding);
      EXPECT_EQ(r.value, expected) << int(rounding);
      // Saturated() must agree with value in every row, so an overflowing result already holds its
      // clamped bound.
      EXPECT_EQ(r.Saturated(), expected) << int(rounding);
      EXPECT_EQ(r.overflow, c.overflow) << int(rounding);
      // On overflow, exact is not checked; those rows fill it in only to complete the struct.
      if (!c.overflow) {
        EXPECT_EQ(r.exact, c.exact) << int(rounding);
      }
    }
  }
}

// In "exactly", 600 movie units at 600 per second cover 1000 media units at 1000 per second
// starting from 0, so an edit starting at 1000 continues at both precisions.
TEST(EditContinues, AtTheMediaOrTheMoviePrecision) {
  const Fixed twice = 2 * fixed1;
  struct Case {
    const char* what;
    EditScales scales;
    Edit a, b;
    bool toMediaUnit, toMovieUnit;
  };
  // At 600/1000 one movie unit is 5/3 media units; at 1000/100 a media unit is ten movie units.
  const Case cases[] = {
      {"exactly", {600, 1000}, {600, 0, fixed1}, {300, 1000, fixed1}, true, true},
      {"at double rate", {600, 1000}, {300, 0, twice}, {300, 1000, twice}, true, true},
      {"a duration rounded in a join",
       {600, 1000},
       {601, 0, fixed1},
       {300, 1001, fixed1},
       false,
       true},
      {"a media unit late, inside a movie unit",
       {600, 1000},
       {600, 0, fixed1},
       {300, 1001, fixed1},
       false,
       true},
      {"two movie units late", {600, 1000}, {600, 0, fixed1}, {300, 1004, fixed1}, false, false},
      {"a frame apart", {600, 1000}, {600, 0, fixed1}, {300, 1040, fixed1}, false, false},
      {"going back", {600, 1000}, {600, 500, fixed1}, {300, 0, fixed1}, false, false},
      {"another rate", {600, 1000}, {600, 0, fixed1}, {300, 1000, twice}, false, false},
      {"a half media unit rounds up",
       {1000, 100},
       {1005, 0, fixed1},
       {300, 101, fixed1},
       true,
       false},
      {"so not down", {1000, 100}, {1005, 0, fixed1}, {300, 100, fixed1}, false, false},
      {"inside half a media unit, past a movie unit",
       {1000, 100},
       {1004, 0, fixed1},
       {300, 100, fixed1},
       true,
       false},
      {"a still of the same frame", {600, 1000}, {600, 120, 0}, {300, 120, 0}, true, false},
      {"a still, then play", {600, 1000}, {600, 120, 0}, {300, 120, fixed1}, false, false},
      {"empty edits", {600, 1000}, {60, -1, fixed1}, {60, -1, fixed1}, false, false},
      {"empty, then media", {600, 1000}, {60, -1, fixed1}, {60, 0, fixed1}, false, false},
      {"no time scale", {0, 1000}, {600, 0, fixed1}, {300, 1000, fixed1}, false, false},
      {"media past the largest time continues nothing",
       {600, 1200},
       {kMax, 0, fixed1},
       {300, kMax, fixed1},
       false,
       false},
  };
  // With 601 movie units, the end is 1001.67 media units, which rounds to 1002. So a start at 1001
  // misses by a media unit but stays inside a movie unit. At 1000/100, 1005 movie units end at
  // 100.5, which rounds to 101: media precision matches, but 101 media units are 1010 movie units,
  // not 1005.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A negative media start, a zero movie scale, or an end past kMax continues nothing at either
    // precision.
    EXPECT_EQ(EditContinues(c.a, c.b, c.scales, Continuity::kMediaUnit), c.toMediaUnit);
    EXPECT_EQ(EditContinues(c.a, c.b, c.scales, Continuity::kMovieUnit), c.toMovieUnit);
    // Two empty edits join as they are, at either precision.
    const bool bothEmpty = c.a.mediaTime < 0 && c.b.mediaTime < 0;
    // EditsJoin adds one case to EditContinues: two empty edits, both at media time -1 here, join
    // though neither continues the other.
    EXPECT_EQ(EditsJoin(c.a, c.b, c.scales, Continuity::kMediaUnit), bothEmpty || c.toMediaUnit);
    EXPECT_EQ(EditsJoin(c.a, c.b, c.scales, Continuity::kMovieUnit), bothEmpty || c.toMovieUnit);
  }
}

}  // namespace
}  // namespace tvx
