// Times that outgrow 32 bits, or shrink to nothing, when a segment moves between time scales:
// each gives the exact result or a status, never a wrapped or vanished value.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/edit/segment_ops.h"
#include "platform/edit/track_insert.h"
#include "unit/edit/movie_builder.h"
#include "unit/model/table_edits.h"

namespace {

using testing_movies::AddTestTrack;
using testing_movies::E;
using testing_movies::NewTestMovie;
using testing_movies::TrackSpec;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

TrackSpec Spec(TimeScale mediaScale, std::vector<std::uint32_t> durations,
               std::vector<std::int32_t> offsets = {}) {
  TrackSpec spec;
  spec.mediaScale = mediaScale;
  spec.durations = std::move(durations);
  spec.offsets = std::move(offsets);
  return spec;
}

struct CraftedCase {
  const char* name;
  TimeScale srcMovieScale;
  TrackSpec src;
  std::vector<tvx::Edit> srcEdits;  // empty: the whole media once
  TimeScale rescaleSrcTo;           // 0: the source movie keeps its time scale
  TimeScale dstMovieScale;
  TrackSpec dst;                    // its samples are what a join has already put there
  OSErr status;
  std::int64_t dstMediaDuration;    // after the insertion; -1: not checked
  std::int64_t dstTrackDuration;    // in dst movie units
};

// A source track inserted whole at the end of a destination track, as a join does.
TEST(LongTimes, CraftedSegmentsInsertExactlyOrFail) {
  const CraftedCase cases[] = {
      // 3600 s per sample re-expressed in 100 ns units needs 36e9 per stts entry: more than 32 bits.
      {"sample duration past 32 bits", 1, Spec(1, {3600, 3600}), {}, 0, 1,
       Spec(10000000, {10000000}), invalidDuration, 10000000, 1},
      // In microseconds each fits; the media's total does not, and stays exact in 64 bits.
      {"media duration past 32 bits", 1, Spec(1, {3600, 3600}), {}, 0, 1,
       Spec(1000000, {1000000}), noErr, 1000000 + 7200000000LL, 7201},
      // 0.4 s in a movie of time scale 1 keeps one unit, but cannot show inside it without
      // reaching past its content: refused rather than dropped.
      {"short movie into time scale one", 600, Spec(600, {240}), {}, 1, 1, Spec(600, {600}),
       invalidDuration, 600, 1},
      // A 0.4 s sample in a media of time scale 1 keeps one unit.
      {"short sample into media time scale one", 600, Spec(600, {240}), {}, 0, 600, Spec(1, {1}),
       noErr, 2, 600 + 240},
      // An edit pointing near the end of 64-bit media time shows nothing; no signed add overflows.
      {"edit media time near 2^63", 600, Spec(600, {60}), {E(60, kInt64Max - 5)}, 0, 600,
       Spec(600, {60}), noErr, -1, 60},
  };
  for (const CraftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    tvx::Movie* srcMovie = NewTestMovie(c.srcMovieScale);
    tvx::Track* src = AddTestTrack(*srcMovie, c.src);
    if (!c.srcEdits.empty()) src->edits = c.srcEdits;
    if (c.rescaleSrcTo != 0) tvx::ChangeMovieTimeScale(*srcMovie, c.rescaleSrcTo);
    ASSERT_GT(src->Duration(), 0);

    tvx::Movie* dstMovie = NewTestMovie(c.dstMovieScale);
    tvx::Track* dst = AddTestTrack(*dstMovie, c.dst);
    const std::int64_t dstEnd = dst->Duration();
    const std::uint32_t dstSamples = dst->media.samples.SampleCount();

    EXPECT_EQ(tvx::InsertSegment(*src, *dst, 0, src->Duration(), dstEnd), c.status);
    if (c.status != noErr) {
      // Nothing changed: no samples, descriptions or references half added.
      EXPECT_EQ(dst->media.samples.SampleCount(), dstSamples);
      EXPECT_EQ(dst->media.descriptions.size(), 1u);
      EXPECT_EQ(dst->media.dataRefs.size(), 1u);
    } else {
      EXPECT_TRUE(dst->media.samples.DescriptionsFit(std::uint32_t(dst->media.descriptions.size())));
    }
    if (c.dstMediaDuration >= 0) {
      EXPECT_EQ(dst->media.Duration(), c.dstMediaDuration);
    }
    EXPECT_EQ(dst->Duration(), c.dstTrackDuration);
  }
}

// Composition offsets re-expressed in another media time scale (a join that puts a track into
// one of another time scale): rounded to nearest, or refused when ctts cannot hold them.
TEST(LongTimes, CompositionOffsetsConvertExactlyOrFail) {
  const struct {
    std::int32_t offset;
    std::int32_t from, to;
    OSErr status;
    std::int32_t converted;
  } cases[] = {
      {INT32_MIN, 600, 1200, invalidTime, 0},  // -2^32 once wrapped to 0
      {INT32_MAX, 1000, 3000, invalidTime, 0},
      {INT32_MIN, 1000, 600, noErr, -1288490189},  // -1288490188.8
      {INT32_MAX, 1000, 600, noErr, 1288490188},   // 1288490188.2
      {-7, 30000, 90000, noErr, -21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    tvx::SampleTableBuilder from;
    from.AppendSample(0, 10, 1000, c.offset, true, 1, true);
    from.AppendSample(10, 10, 1000, 0, true, 1, false);
    const tvx::SampleTable src = table_edits::Finished(std::move(from));
    tvx::SampleTableBuilder to;
    to.AppendSample(500, 10, 600, 0, true, 1, true);
    tvx::SampleTableBuilder open = table_edits::Finished(std::move(to)).Reopen();
    ASSERT_EQ(open.AppendRange(src, 0, 2, {1}, c.from, c.to), c.status);
    const tvx::SampleTable dst = table_edits::Finished(std::move(open));
    if (c.status != noErr) {
      EXPECT_EQ(dst.SampleCount(), 1u);  // nothing half appended
      EXPECT_EQ(dst.Chunks().size(), 1u);
      EXPECT_TRUE(dst.CompositionOffsets().empty());
      continue;
    }
    EXPECT_EQ(dst.CompositionOffset(0), 0);
    EXPECT_EQ(dst.CompositionOffset(1), c.converted);
    EXPECT_EQ(dst.CompositionOffset(2), 0);
  }
}

}  // namespace
