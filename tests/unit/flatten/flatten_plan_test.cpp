#include "platform/write/flatten/flatten_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "unit/flatten/test_movies.h"
#include "unit/model/table_edits.h"

namespace tvx {
namespace {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// 20 samples of 10 units (media and movie time scale 100), sync samples at 0, 8 and 16.
Track* GopTrack(Movie& movie, const std::string& file) {
  flattest::TrackSpec spec;
  spec.samples = 20;
  spec.syncEvery = 8;
  return flattest::AddTrack(movie, spec, file, 0);
}

TEST(UsedSampleRanges, EditsTakeTheirSamplesFromTheSyncSampleBefore) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie();
  Track* track = GopTrack(movie, dir / "src");
  // The same but for its last two samples, which last nothing, as telemetry's last sample does:
  // they begin where the media ends (180).
  Track* endsInNothing = GopTrack(movie, dir / "src2");
  table_edits::EditTable(endsInNothing->media.samples, 1,
                         [](SampleTableBuilder& b) { b.MutableDurations() = {{18, 10}, {2, 0}}; });
  const Fixed doubled = 2 * fixed1;
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    Ranges expected;
    bool nothingAtTheEnd = false;
  };
  const Case cases[] = {
      {"whole media", {{200, 0, fixed1}}, {{0, 19}}},
      {"starts between sync samples", {{30, 100, fixed1}}, {{8, 12}}},
      {"ends on a sample boundary", {{10, 100, fixed1}}, {{8, 10}}},
      {"overlapping edits share samples", {{30, 100, fixed1}, {50, 110, fixed1}}, {{8, 15}}},
      {"the same span twice", {{30, 100, fixed1}, {30, 100, fixed1}}, {{8, 12}}},
      {"disjoint edits, in any order", {{20, 170, fixed1}, {20, 20, fixed1}}, {{0, 3}, {16, 18}}},
      {"touching ranges join", {{20, 60, fixed1}, {20, 80, fixed1}}, {{0, 9}}},
      {"a faster rate covers more media", {{20, 100, doubled}}, {{8, 13}}},
      {"empty edits and edits past the end use nothing", {{50, -1, fixed1}, {10, 500, fixed1}}, {}},
      {"a zero-length edit keeps its sample", {{0, 45, fixed1}}, {{0, 4}}},
      {"a dwell needs only its frame", {{500, 100, 0}}, {{8, 10}}},
      // An edit that plays to the end has the samples that begin there.
      {"whole media, ending in samples that last nothing", {{180, 0, fixed1}}, {{0, 19}}, true},
      {"to that end from the middle", {{30, 150, fixed1}}, {{8, 19}}, true},
      {"short of that end", {{30, 100, fixed1}}, {{8, 12}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Track* t = c.nothingAtTheEnd ? endsInNothing : track;
    t->edits = c.edits;
    Ranges ranges;
    ASSERT_EQ(UsedSampleRanges(*t, movie.timeScale, &ranges), noErr);
    EXPECT_EQ(ranges, c.expected);
  }
}

TEST(UsedSampleRanges, CompositionOffsetsReachBackToFramesShownInTheEdit) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie();
  Track* track = GopTrack(movie, dir / "src");
  // Every frame shows 20 units after it is decoded, as with two B-frames of reordering: the
  // frame shown at 120 is decoded at 100 (sample 10), and what shows before 150 is decoded
  // before 130 (sample 12). Taking more is harmless; taking less loses frames.
  table_edits::EditTable(track->media.samples, 1,
                         [](SampleTableBuilder& b) { b.MutableCompositionOffsets() = {{20, 20}}; });
  track->edits = {{30, 120, fixed1}};
  Ranges ranges;
  ASSERT_EQ(UsedSampleRanges(*track, movie.timeScale, &ranges), noErr);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, 8u);
  EXPECT_GE(ranges[0].second, 12u);
  EXPECT_LE(ranges[0].second, 14u);
}

TEST(UsedSampleRanges, SoundKeepsTheFrameBeforeTheCutForTheDecoder) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie();
  flattest::TrackSpec spec;
  spec.handler = FOUR_CHAR_CODE("soun");
  Track* sound = flattest::AddTrack(movie, spec, dir / "src", 0);
  struct Case {
    std::int64_t mediaTime;
    Ranges expected;
  };
  for (const Case& c : {Case{50, {{4, 7}}}, Case{0, {{0, 2}}}, Case{10, {{0, 3}}}}) {
    SCOPED_TRACE(c.mediaTime);
    sound->edits = {{30, c.mediaTime, fixed1}};
    Ranges ranges;
    ASSERT_EQ(UsedSampleRanges(*sound, movie.timeScale, &ranges), noErr);
    EXPECT_EQ(ranges, c.expected);
  }
}

TEST(UsedSampleRanges, RefusesBrokenTablesAndScales) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie();
  Track* track = GopTrack(movie, dir / "src");
  Ranges ranges;
  EXPECT_EQ(UsedSampleRanges(*track, 0, &ranges), invalidMovie);
  track->media.timeScale = 0;
  EXPECT_EQ(UsedSampleRanges(*track, 100, &ranges), invalidMedia);
  track->media.timeScale = 100;
  // A chunk naming a description the media does not have.
  table_edits::EditTable(track->media.samples, 2,
                         [](SampleTableBuilder& b) { b.MutableChunks().back().descIndex = 2; });
  EXPECT_EQ(UsedSampleRanges(*track, 100, &ranges), invalidSampleTable);
}

TEST(MergeContinuingEdits, JoinsOnlyEditsThatContinueEachOther) {
  // Movie time scale 600, media time scale 1000: one movie unit is 5/3 media units.
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::vector<Edit> expected;
  };
  const Case cases[] = {
      {"exact continuation", {{600, 0, fixed1}, {300, 1000, fixed1}}, {{900, 0, fixed1}}},
      {"within one movie unit (rounded durations of a join)",
       {{601, 0, fixed1}, {300, 1001, fixed1}},
       {{901, 0, fixed1}}},
      {"a frame apart", {{600, 0, fixed1}, {300, 1040, fixed1}}, {{600, 0, fixed1}, {300, 1040, fixed1}}},
      {"going back", {{600, 500, fixed1}, {300, 0, fixed1}}, {{600, 500, fixed1}, {300, 0, fixed1}}},
      {"different rates",
       {{600, 0, fixed1}, {300, 1000, 2 * fixed1}},
       {{600, 0, fixed1}, {300, 1000, 2 * fixed1}}},
      {"continuation at double rate", {{300, 0, 2 * fixed1}, {300, 1000, 2 * fixed1}}, {{600, 0, 2 * fixed1}}},
      {"empty edits", {{60, -1, fixed1}, {60, -1, fixed1}, {600, 0, fixed1}}, {{120, -1, fixed1}, {600, 0, fixed1}}},
      // Each clip of 1001 media units lasts 600.6 movie units, rounded up: each continues the
      // one before, though the sum strays by more than a unit from the media after the third.
      {"roundings that add up",
       {{601, 0, fixed1}, {601, 1001, fixed1}, {601, 2002, fixed1}, {601, 3003, fixed1}},
       {{2404, 0, fixed1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Edit> edits = c.edits;
    MergeContinuingEdits(&edits, 600, 1000);
    ASSERT_EQ(edits.size(), c.expected.size());
    for (std::size_t i = 0; i < edits.size(); ++i) {
      EXPECT_EQ(edits[i].duration, c.expected[i].duration) << i;
      EXPECT_EQ(edits[i].mediaTime, c.expected[i].mediaTime) << i;
      EXPECT_EQ(edits[i].rate, c.expected[i].rate) << i;
    }
  }
}

TEST(PlanFlatten, NewMediaHoldOnlyTheUsedSamplesAndEditsFollowThem) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie();
  Track* video = GopTrack(movie, dir / "src");
  // Shows 100..130, nothing for 20, then 170..190: samples 8-12 and 16-18 are copied.
  video->edits = {{30, 100, fixed1}, {20, -1, fixed1}, {20, 170, fixed1}};
  Track* unused = flattest::AddTrack(movie, flattest::TrackSpec{}, dir / "other", 0);
  unused->edits = {{100, -1, fixed1}};
  unused->references.push_back({FOUR_CHAR_CODE("chap"), {video}});

  FlattenPlan plan;
  ASSERT_EQ(PlanFlatten(RealFileSystem(), movie, "/out/dest.mov", &plan), noErr);
  ASSERT_EQ(plan.tracks.size(), 2u);
  const Track& v = *plan.movie->tracks[0];
  EXPECT_EQ(v.media.samples.SampleCount(), 8u);
  EXPECT_EQ(v.media.samples.Duration(), 80);
  ASSERT_EQ(v.edits.size(), 3u);
  EXPECT_EQ(v.edits[0].mediaTime, 20);  // sample 10 is the third copied sample
  EXPECT_EQ(v.edits[1].mediaTime, -1);
  EXPECT_EQ(v.edits[2].mediaTime, 60);  // 170 is sample 17: the second of range 16-18
  EXPECT_EQ(v.Duration(), video->Duration());
  // Sync samples come along: 8 and 16 are the first of each copied range.
  EXPECT_TRUE(v.media.samples.IsSync(0));
  EXPECT_TRUE(v.media.samples.IsSync(5));
  EXPECT_FALSE(v.media.samples.IsSync(1));
  ASSERT_EQ(plan.tracks[0].ranges.size(), 2u);
  EXPECT_EQ(plan.tracks[0].ranges[1].first, 16u);
  EXPECT_EQ(plan.tracks[0].ranges[1].newFirst, 5u);

  // Every data reference is the destination itself.
  ASSERT_EQ(v.media.dataRefs.size(), 1u);
  EXPECT_EQ(v.media.dataRefs[0].kind, DataRef::Kind::Self);
  EXPECT_EQ(v.media.dataRefs[0].resolvedPath, "/out/dest.mov");
  EXPECT_EQ(v.media.descriptions[0].DataRefIndex(), 1);

  // A track that shows nothing stays, empty, and its reference names the copy's track.
  const Track& u = *plan.movie->tracks[1];
  EXPECT_EQ(u.media.samples.SampleCount(), 0u);
  EXPECT_EQ(u.Duration(), 100);
  ASSERT_EQ(u.references.size(), 1u);
  EXPECT_EQ(u.references[0].tracks[0], &v);

  // The source is untouched.
  EXPECT_EQ(video->media.samples.SampleCount(), 20u);
  EXPECT_EQ(video->media.dataRefs[0].resolvedPath, dir / "src");
  EXPECT_EQ(video->edits[0].mediaTime, 100);
}

// A gap in the middle of a video track, between edits that continue each other, is written as
// the frame before it held: that sample lasts longer and one edit remains. So is sound of a
// codec without silent packets (sound_layout.h). Edits that do not continue each other keep it.
TEST(PlanFlatten, MidTrackGapInVideoHoldsThePreviousFrame) {
  struct Case {
    const char* what;
    OSType handler;
    std::int32_t showLater;  // composition offset of every sample
    std::vector<Edit> edits;
    std::vector<Edit> expected;
    std::uint32_t heldSample;  // whose duration grew by the gap (20 for none)
  };
  const OSType vide = FOUR_CHAR_CODE("vide");
  const Case cases[] = {
      {"video", vide, 0, {{50, 0, fixed1}, {30, -1, fixed1}, {150, 50, fixed1}},
       {{230, 0, fixed1}}, 4},
      {"video with reordered frames", vide, 20, {{50, 20, fixed1}, {30, -1, fixed1}, {150, 70, fixed1}},
       {{230, 20, fixed1}}, 4},
      {"sound", FOUR_CHAR_CODE("soun"), 0, {{50, 0, fixed1}, {30, -1, fixed1}, {150, 50, fixed1}},
       {{230, 0, fixed1}}, 4},
      // It shows the first half of frame 4: the other half and the gap become one hold.
      {"an edit that stops inside its last frame", vide, 0,
       {{45, 0, fixed1}, {35, -1, fixed1}, {150, 50, fixed1}}, {{230, 0, fixed1}}, 4},
      {"edits that do not continue each other", vide, 0,
       {{50, 0, fixed1}, {30, -1, fixed1}, {100, 40, fixed1}},
       {{50, 0, fixed1}, {30, -1, fixed1}, {100, 40, fixed1}}, 20},
      {"a leading gap", vide, 0, {{30, -1, fixed1}, {200, 0, fixed1}},
       {{30, -1, fixed1}, {200, 0, fixed1}}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flattest::ScratchDir dir;
    Movie movie = flattest::EmptyMovie();
    flattest::TrackSpec spec;
    spec.handler = c.handler;
    spec.samples = 20;
    Track* track = flattest::AddTrack(movie, spec, dir / "src", 0);
    if (c.showLater != 0) {
      table_edits::EditTable(track->media.samples, 1, [&](SampleTableBuilder& b) {
        b.MutableCompositionOffsets() = {{20, c.showLater}};
      });
    }
    track->edits = c.edits;
    FlattenPlan plan;
    ASSERT_EQ(PlanFlatten(RealFileSystem(), movie, dir / "out.mov", &plan), noErr);
    const Track& out = *plan.movie->tracks[0];
    ASSERT_EQ(out.edits.size(), c.expected.size());
    for (std::size_t i = 0; i < out.edits.size(); ++i) {
      EXPECT_EQ(out.edits[i].duration, c.expected[i].duration) << i;
      EXPECT_EQ(out.edits[i].mediaTime, c.expected[i].mediaTime) << i;
    }
    for (std::uint32_t k = 0; k < out.media.samples.SampleCount(); ++k)
      EXPECT_EQ(out.media.samples.SampleDuration(k), k == c.heldSample ? 40u : 10u) << k;
  }
}

// Each gap is decided on the track as the holds before it left it: a join's gaps all merge into
// one edit, each hold moving everything after it; a later edit whose media (moved by the first
// hold) reaches past the second gap's resume point keeps that gap.
TEST(PlanFlatten, GapsAreHeldOneAfterAnother) {
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::vector<Edit> expected;
    std::vector<std::uint32_t> held;  // samples lengthened, by 30 and 20 units
  };
  const Case cases[] = {
      {"a join of three", {{50, 0, fixed1}, {30, -1, fixed1}, {50, 50, fixed1}, {20, -1, fixed1},
                            {100, 100, fixed1}},
       {{250, 0, fixed1}}, {4, 9}},
      {"an edit further on reaching across the second resume point",
       {{50, 0, fixed1}, {30, -1, fixed1}, {50, 50, fixed1}, {20, -1, fixed1}, {50, 100, fixed1},
        {50, 60, fixed1}},
       {{130, 0, fixed1}, {20, -1, fixed1}, {50, 130, fixed1}, {50, 90, fixed1}}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flattest::ScratchDir dir;
    Movie movie = flattest::EmptyMovie();
    flattest::TrackSpec spec;
    spec.samples = 20;
    Track* track = flattest::AddTrack(movie, spec, dir / "src", 0);
    track->edits = c.edits;
    FlattenPlan plan;
    ASSERT_EQ(PlanFlatten(RealFileSystem(), movie, dir / "out.mov", &plan), noErr);
    const Track& out = *plan.movie->tracks[0];
    ASSERT_EQ(out.edits.size(), c.expected.size());
    for (std::size_t i = 0; i < out.edits.size(); ++i) {
      EXPECT_EQ(out.edits[i].duration, c.expected[i].duration) << i;
      EXPECT_EQ(out.edits[i].mediaTime, c.expected[i].mediaTime) << i;
    }
    const std::uint32_t extra[] = {30, 20};
    for (std::uint32_t k = 0; k < out.media.samples.SampleCount(); ++k) {
      std::uint32_t expected = 10;
      for (std::size_t h = 0; h < c.held.size(); ++h)
        if (c.held[h] == k) expected += extra[h];
      EXPECT_EQ(out.media.samples.SampleDuration(k), expected) << k;
    }
  }
}

// A join's edits, each rounded to movie units, become one edit over the copied media: each
// clip's media must then start where the timeline puts that clip (rounded to the nearest media
// unit), the frame before it lasting a little longer or shorter, or the roundings add up over
// thousands of clips and the last frames fall past the edit's end (unplayed) while the picture
// drifts from the sound.
TEST(PlanFlatten, JoinedClipsMergeIntoOneEditWithoutDrifting) {
  struct Case {
    const char* what;
    TimeScale movieScale;
    TimeScale mediaScale;
    std::uint32_t frame;       // media units per frame
    std::uint32_t clipFrames;
    std::vector<std::int64_t> durations;  // of each clip's edit, in movie units; -n: a gap of n
  };
  const Case cases[] = {
      // 7 frames at 30000/1001 last 233.567 ms: a join lasts 233 ms each, the first 234.
      {"NTSC-rate clips back to back", 1000, 30000, 1001, 7, {234, 233, 233, 233, 233, 233}},
      // One-second 25 fps clips (12800 units a second) whose sound ran on a few ms each: the
      // picture holds its last frame over each gap.
      {"clips with gaps after them", 1000, 12800, 512, 25,
       {1000, -3, 1000, -4, 1000, -7, 1000, -9, 1000, -12, 1000}},
      {"both", 600, 30000, 1001, 7, {140, -1, 140, 140, -2, 140, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flattest::ScratchDir dir;
    Movie movie = flattest::EmptyMovie(c.movieScale);
    std::uint32_t clips = 0;
    for (std::int64_t d : c.durations) clips += d > 0 ? 1 : 0;
    flattest::TrackSpec spec;
    spec.timeScale = c.mediaScale;
    spec.duration = c.frame;
    spec.samples = clips * c.clipFrames;
    spec.size = 4;
    Track* track = flattest::AddTrack(movie, spec, dir / "src", 0);
    std::vector<Edit> edits;
    std::vector<std::int64_t> clipStarts;  // movie time of each clip
    std::int64_t at = 0;
    for (std::int64_t d : c.durations) {
      if (d > 0) {
        edits.push_back({TimeValue(d), TimeValue(clipStarts.size() * c.clipFrames * c.frame), fixed1});
        clipStarts.push_back(at);
      } else {
        edits.push_back({TimeValue(-d), -1, fixed1});
      }
      at += d > 0 ? d : -d;
    }
    track->edits = edits;
    FlattenPlan plan;
    ASSERT_EQ(PlanFlatten(RealFileSystem(), movie, dir / "out.mov", &plan), noErr);
    const Track& out = *plan.movie->tracks[0];
    ASSERT_EQ(out.edits.size(), 1u);
    EXPECT_EQ(out.edits[0].duration, at);
    EXPECT_EQ(out.edits[0].mediaTime, 0);
    const SampleTable& table = out.media.samples;
    ASSERT_EQ(table.SampleCount(), spec.samples);
    for (std::uint32_t clip = 0; clip < clips; ++clip) {
      const double exact = double(clipStarts[clip]) * c.mediaScale / c.movieScale;
      EXPECT_EQ(table.SampleTime(clip * c.clipFrames), std::llround(exact)) << "clip " << clip;
      for (std::uint32_t f = 0; f + 1 < c.clipFrames; ++f)  // only a clip's last frame changes
        EXPECT_EQ(table.SampleDuration(clip * c.clipFrames + f), c.frame) << clip << " " << f;
    }
    // The edit reaches into the last clip's last frame.
    const std::int64_t shown = std::llround(double(at) * c.mediaScale / c.movieScale);
    EXPECT_GT(shown, table.SampleTime(spec.samples - 1));
    EXPECT_LE(shown, table.Duration());
  }
}

// An edit that runs past the end of its media shows nothing there in the copy either.
TEST(PlanFlatten, EditPastTheMediaEndBecomesEmpty) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie();
  Track* track = GopTrack(movie, dir / "src");
  track->edits = {{50, 180, fixed1}, {40, 500, fixed1}};
  FlattenPlan plan;
  ASSERT_EQ(PlanFlatten(RealFileSystem(), movie, dir / "out.mov", &plan), noErr);
  const Track& out = *plan.movie->tracks[0];
  ASSERT_EQ(out.edits.size(), 2u);
  EXPECT_EQ(out.edits[0].duration, 20);
  EXPECT_EQ(out.edits[1].duration, 70);
  EXPECT_EQ(out.edits[1].mediaTime, -1);
  EXPECT_EQ(out.media.samples.SampleCount(), 4u);  // 16..19
}

}  // namespace
}  // namespace tvx
