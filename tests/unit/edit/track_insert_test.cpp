// InsertTrackSegment: edits copied by reference, sample ranges and their descriptions and data
// references appended to the destination media.
#include <gtest/gtest.h>

#include <cmath>

#include "unit/edit/movie_builder.h"
#include "unit/model/table_edits.h"

namespace {

using testing_movies::AddTestTrack;
using testing_movies::E;
using testing_movies::NewTestMovie;
using testing_movies::TrackSpec;
using tvx::Edit;

struct Pair {
  tvx::Track* src;
  tvx::Track* dst;
};

Pair TwoTracks(const TrackSpec& srcSpec, const TrackSpec& dstSpec) {
  tvx::Movie* dstMovie = NewTestMovie();
  tvx::Movie* srcMovie = NewTestMovie();
  tvx::Track* dst = AddTestTrack(*dstMovie, dstSpec);
  tvx::Track* src = AddTestTrack(*srcMovie, srcSpec);
  return {src, dst};
}

TrackSpec Samples(std::size_t count, const char* file = "/media/a.mov") {
  TrackSpec spec;
  spec.durations.assign(count, 60);
  spec.file = file;
  return spec;
}

struct PlacementCase {
  const char* name;
  TimeValue srcIn, srcDuration, dstIn;
  std::vector<Edit> dstEdits;
  std::uint32_t dstSamples;
};

TEST(InsertTrackSegment, PlacesTheSegmentAndAppendsItsSamples) {
  // dst: 10 samples (600 units); src: 5 samples (300 units) whose media lands at 600 in dst.
  const PlacementCase cases[] = {
      {"append at the end continues the edit", 0, 300, 600, {E(900, 0)}, 15},
      {"in the middle", 0, 300, 300, {E(300, 0), E(300, 600), E(300, 300)}, 15},
      {"past the end", 0, 300, 900, {E(600, 0), E(300, -1), E(300, 600)}, 15},
      {"at the start", 0, 300, 0, {E(300, 600), E(600, 0)}, 15},
      // Only samples 2..3 are appended (every sample syncs), right after dst's: one edit again.
      {"part of the source", 120, 120, 600, {E(720, 0)}, 12},
      {"span longer than the source", 0, 600, 0, {E(300, 600), E(300, -1), E(600, 0)}, 15},
  };
  for (const PlacementCase& c : cases) {
    Pair p = TwoTracks(Samples(5, "/media/b.mov"), Samples(10));
    ASSERT_EQ(InsertTrackSegment(p.src, p.dst, c.srcIn, c.srcDuration, c.dstIn), noErr) << c.name;
    EXPECT_EQ(p.dst->edits, c.dstEdits) << c.name;
    EXPECT_EQ(p.dst->media.samples.SampleCount(), c.dstSamples) << c.name;
    EXPECT_TRUE(p.dst->media.samples.DescriptionsFit(std::uint32_t(p.dst->media.descriptions.size())))
        << c.name;
    EXPECT_EQ(p.src->edits, std::vector<Edit>{E(300, 0)}) << c.name;
    EXPECT_EQ(p.src->media.samples.SampleCount(), 5u) << c.name;
  }
}

TEST(InsertTrackSegment, AppendedSamplesPointAtTheSourceFile) {
  TrackSpec srcSpec = Samples(5, "/media/b.mov");
  srcSpec.sizes = {10, 20, 30, 40, 50};
  Pair p = TwoTracks(srcSpec, Samples(10));
  ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 120, 120, 600), noErr);
  const tvx::Media& media = p.dst->media;
  ASSERT_EQ(media.samples.SampleCount(), 12u);
  // Samples 2 and 3 of the source: offsets 30 and 60 in b.mov, sizes 30 and 40.
  EXPECT_EQ(media.samples.SampleOffset(10), 30u);
  EXPECT_EQ(media.samples.SampleOffset(11), 60u);
  EXPECT_EQ(media.samples.SampleSize(11), 40u);
  const std::uint32_t desc = media.samples.DescriptionIndex(10);
  const std::uint16_t ref = media.descriptions[desc - 1].DataRefIndex();
  EXPECT_EQ(media.dataRefs[ref - 1].resolvedPath, "/media/b.mov");
  EXPECT_EQ(media.descriptions[media.samples.DescriptionIndex(0) - 1].DataRefIndex(), 1);
}

TEST(InsertTrackSegment, StartsAtTheSyncSampleTheSpanDependsOn) {
  TrackSpec srcSpec = Samples(10, "/media/b.mov");
  srcSpec.syncSamples = {0, 5};
  Pair p = TwoTracks(srcSpec, Samples(10));
  ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 7 * 60, 60, 600), noErr);
  // Samples 5..7 are appended (600..780 in dst); the edit shows sample 7 only.
  EXPECT_EQ(p.dst->media.samples.SampleCount(), 13u);
  EXPECT_EQ(p.dst->edits, (std::vector<Edit>{E(600, 0), E(60, 720)}));
  EXPECT_TRUE(p.dst->media.samples.IsSync(10));
  EXPECT_FALSE(p.dst->media.samples.IsSync(12));
}

TEST(InsertTrackSegment, DeDuplicatesDescriptionsAndDataReferences) {
  struct Case {
    const char* name;
    const char* srcFile;
    OSType srcFormat;
    std::size_t dataRefs, descriptions;
  };
  const Case cases[] = {
      {"same file, same description", "/media/a.mov", FOUR_CHAR_CODE("avc1"), 1, 1},
      {"other file, same description", "/media/b.mov", FOUR_CHAR_CODE("avc1"), 2, 2},
      {"same file, other format", "/media/a.mov", FOUR_CHAR_CODE("mp4v"), 1, 2},
  };
  for (const Case& c : cases) {
    TrackSpec srcSpec = Samples(5, c.srcFile);
    srcSpec.format = c.srcFormat;
    Pair p = TwoTracks(srcSpec, Samples(10));
    ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 0, 300, 600), noErr) << c.name;
    // A second insert of the same source adds samples but nothing else.
    ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 0, 300, 900), noErr) << c.name;
    EXPECT_EQ(p.dst->media.dataRefs.size(), c.dataRefs) << c.name;
    EXPECT_EQ(p.dst->media.descriptions.size(), c.descriptions) << c.name;
    EXPECT_EQ(p.dst->media.samples.SampleCount(), 20u) << c.name;
  }
}

// Where parameter sets change in band ('avc3', 'hev1'), a decoder keeps the last ones it saw
// until the description changes: a segment appended after other samples starts on a
// description other than theirs, even when the bytes are alike. Others share descriptions.
TEST(InsertTrackSegment, InBandParameterSetsChangeDescriptionAtEverySeam) {
  const struct {
    OSType format;
    bool changes;
  } cases[] = {
      {FOUR_CHAR_CODE("avc1"), false},
      {FOUR_CHAR_CODE("avc3"), true},
      {FOUR_CHAR_CODE("hev1"), true},
  };
  for (const auto& c : cases) {
    TrackSpec spec = Samples(10);
    spec.format = c.format;
    TrackSpec srcSpec = Samples(5);
    srcSpec.format = c.format;
    Pair p = TwoTracks(srcSpec, spec);
    ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 0, 300, 600), noErr);
    ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 0, 300, 900), noErr);
    const tvx::Media& media = p.dst->media;
    const tvx::SampleTable& t = media.samples;
    // Samples 10 and 15 start the two segments appended.
    for (std::uint32_t seam : {10u, 15u})
      EXPECT_EQ(t.DescriptionIndex(seam) != t.DescriptionIndex(seam - 1), c.changes) << seam;
    EXPECT_EQ(t.DescriptionIndex(11), t.DescriptionIndex(10));
    EXPECT_LE(media.descriptions.size(), c.changes ? 3u : 1u);
    for (const tvx::SampleDescription& d : media.descriptions) EXPECT_EQ(d.bytes, media.descriptions[0].bytes);
  }
}

TEST(InsertTrackSegment, SelfReferenceOfAnotherMovieNamesThatMoviesFile) {
  Pair p = TwoTracks(Samples(5, ""), Samples(10));
  p.src->movie->originPath = "/media/a.mov";
  p.src->media.dataRefs[0].kind = tvx::DataRef::Kind::Self;
  p.src->media.dataRefs[0].flags = 1;
  ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 0, 300, 600), noErr);
  // Same file as dst's own reference: shared, not copied.
  ASSERT_EQ(p.dst->media.dataRefs.size(), 1u);

  Pair q = TwoTracks(Samples(5, ""), Samples(10));
  q.src->movie->originPath = "/media/c.mov";
  q.src->media.dataRefs[0].kind = tvx::DataRef::Kind::Self;
  ASSERT_EQ(InsertTrackSegment(q.src, q.dst, 0, 300, 600), noErr);
  ASSERT_EQ(q.dst->media.dataRefs.size(), 2u);
  EXPECT_EQ(q.dst->media.dataRefs[1].kind, tvx::DataRef::Kind::Alias);
  EXPECT_EQ(q.dst->media.dataRefs[1].resolvedPath, "/media/c.mov");
}

TEST(InsertTrackSegment, ConvertsMediaTimeScalesWithoutDrift) {
  // 1000 frames of 1001/30000 s into a media at 600 units: 20.02 units each.
  TrackSpec srcSpec;
  srcSpec.mediaScale = 30000;
  srcSpec.durations.assign(1000, 1001);
  tvx::Movie* dstMovie = NewTestMovie();
  tvx::Movie* srcMovie = NewTestMovie();
  tvx::Track* dst = AddTestTrack(*dstMovie, Samples(10));
  tvx::Track* src = AddTestTrack(*srcMovie, srcSpec);
  const TimeValue srcDuration = GetTrackDuration(src);
  EXPECT_EQ(srcDuration, 20020);
  ASSERT_EQ(InsertTrackSegment(src, dst, 0, srcDuration, 600), noErr);
  const tvx::SampleTable& table = dst->media.samples;
  EXPECT_EQ(table.Duration(), 600 + 20020);
  for (std::uint32_t k : {1u, 7u, 333u, 999u})
    EXPECT_EQ(table.SampleTime(10 + k) - 600, std::llround(k * 20.02)) << k;
  EXPECT_EQ(dst->edits, (std::vector<Edit>{E(600 + 20020, 0)}));

  // A span starting mid-media maps its media time into the new scale.
  tvx::Track* dst2 = AddTestTrack(*NewTestMovie(), Samples(10));
  ASSERT_EQ(InsertTrackSegment(src, dst2, 1001, 2002, 0), noErr);
  ASSERT_FALSE(dst2->edits.empty());
  EXPECT_EQ(dst2->edits.front().duration, 2002);
  EXPECT_EQ(dst2->edits.front().mediaTime, 600 + 0);  // range starts at the sample shown
}

TEST(InsertTrackSegment, IntoItselfOnlyEditsChange) {
  tvx::Track* track = AddTestTrack(*NewTestMovie(), Samples(10));
  ASSERT_EQ(InsertTrackSegment(track, track, 0, 600, 600), noErr);
  EXPECT_EQ(track->edits, (std::vector<Edit>{E(600, 0), E(600, 0)}));
  ASSERT_EQ(InsertTrackSegment(track, track, 300, 300, 0), noErr);
  EXPECT_EQ(track->edits, (std::vector<Edit>{E(300, 300), E(600, 0), E(600, 0)}));
  EXPECT_EQ(track->media.samples.SampleCount(), 10u);
  EXPECT_EQ(track->media.dataRefs.size(), 1u);
}

TEST(InsertTrackSegment, RefusesWithoutChangingTheDestination) {
  TrackSpec sound = Samples(5);
  sound.type = SoundMediaType;
  Pair p = TwoTracks(sound, Samples(10));
  EXPECT_EQ(InsertTrackSegment(p.src, p.dst, 0, 300, 600), mediaTypesDontMatch);
  EXPECT_EQ(GetMoviesError(), mediaTypesDontMatch);
  EXPECT_EQ(InsertTrackSegment(p.dst, p.dst, -1, 300, 0), invalidTime);
  EXPECT_EQ(InsertTrackSegment(p.dst, p.dst, 0, -1, 0), invalidDuration);
  EXPECT_EQ(InsertTrackSegment(nullptr, p.dst, 0, 300, 0), invalidTrack);
  EXPECT_EQ(p.dst->edits, std::vector<Edit>{E(600, 0)});
  EXPECT_EQ(p.dst->media.samples.SampleCount(), 10u);

  // A description that names a missing data reference is refused before anything changes.
  Pair q = TwoTracks(Samples(5, "/media/b.mov"), Samples(10));
  q.src->media.descriptions[0] = {testing_movies::DescriptionBytes(FOUR_CHAR_CODE("avc1"), 7)};
  EXPECT_EQ(InsertTrackSegment(q.src, q.dst, 0, 300, 600), invalidDataRef);
  EXPECT_EQ(q.dst->media.samples.SampleCount(), 10u);
  EXPECT_EQ(q.dst->media.descriptions.size(), 1u);

  // So is a chunk that names a description the media does not have.
  Pair r = TwoTracks(Samples(5, "/media/b.mov"), Samples(10));
  table_edits::EditTable(r.src->media.samples, 3,
                         [](tvx::SampleTableBuilder& b) { b.MutableChunks().back().descIndex = 3; });
  EXPECT_EQ(InsertTrackSegment(r.src, r.dst, 0, 300, 600), invalidSampleTable);
  EXPECT_EQ(r.dst->media.samples.SampleCount(), 10u);
  EXPECT_TRUE(r.dst->media.dataRefs.size() == 1 && r.dst->media.descriptions.size() == 1);
}

// Every frame shows `offset` after it is decoded, as a muxer that keeps B-frames' reordering
// delay in the composition offsets writes them.
void ShowLater(tvx::Track* track, std::int32_t offset) {
  tvx::SampleTable& t = track->media.samples;
  table_edits::EditTable(t, 1, [&](tvx::SampleTableBuilder& b) {
    b.MutableCompositionOffsets() = {{b.SampleCount(), offset}};
  });
}

struct SeamCase {
  const char* name;
  TrackSpec spec;
  std::int32_t showLater;      // composition offset of every sample
  std::vector<Edit> srcEdits;  // in movie time scale 600
  std::vector<Edit> joined;    // the source inserted twice, end to end
};

TrackSpec Sound(std::vector<std::uint32_t> durations, TimeScale scale) {
  TrackSpec spec;
  spec.type = SoundMediaType;
  spec.format = FOUR_CHAR_CODE("mp4a");
  spec.mediaScale = scale;
  spec.durations = std::move(durations);
  return spec;
}

// A segment never shows, at its seams, samples of the segment before or after it in the
// destination media: what its edits show outside its own samples becomes empty space.
TEST(InsertTrackSegment, SeamsNeverShowTheNeighboursSamples) {
  std::vector<std::uint32_t> sound(9, 7);
  sound.push_back(8);  // 71 units at 1000: 42.6 movie units
  const SeamCase cases[] = {
      {"an edit past the media shows nothing", Samples(10), 0,
       {E(300, 0), E(300, 900)},
       {E(300, 0), E(300, -1), E(300, 300)}},
      {"an edit running past the media stops where it ends", Samples(10), 0,
       {E(600, 300)},
       {E(300, 0), E(300, -1), E(300, 300)}},
      {"a duration rounded up stops inside the media", Sound(sound, 1000), 0,
       {E(43, 0)},
       {E(42, 0), E(1, -1), E(42, 71)}},
      {"frames shown after their decode time, edit from media time 0", Samples(10), 60,
       {E(600, 0)},
       {E(60, -1), E(540, 60), E(60, -1), E(540, 660)}},
      {"an empty edit first, then frames shown later from media time 0", Samples(10), 60,
       {E(300, -1), E(600, 0)},
       {E(360, -1), E(540, 60), E(360, -1), E(540, 660)}},
      {"the implicit edit to the last frame's end", Samples(10), 60,
       {E(660, 0)},
       {E(60, -1), E(600, 60), E(60, -1), E(600, 660)}},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    tvx::Movie* srcMovie = NewTestMovie();
    tvx::Movie* dstMovie = NewTestMovie();
    tvx::Track* src = AddTestTrack(*srcMovie, c.spec);
    if (c.showLater != 0) ShowLater(src, c.showLater);
    src->edits = c.srcEdits;
    TrackSpec empty = c.spec;
    empty.durations.clear();
    tvx::Track* dst = AddTestTrack(*dstMovie, empty);
    TimeValue length = 0;
    for (const Edit& e : c.srcEdits) length += TimeValue(e.duration);
    ASSERT_EQ(InsertTrackSegment(src, dst, 0, length, 0), noErr);
    ASSERT_EQ(InsertTrackSegment(src, dst, 0, length, length), noErr);
    EXPECT_EQ(dst->edits, c.joined);
    EXPECT_TRUE(dst->media.samples.DescriptionsFit(std::uint32_t(dst->media.descriptions.size())));
  }
}

std::vector<std::uint32_t> SampleDurations(const tvx::SampleTable& table) {
  std::vector<std::uint32_t> durations;
  for (std::uint32_t i = 0; i < table.SampleCount(); ++i) durations.push_back(table.SampleDuration(i));
  return durations;
}

// Telemetry tracks end in a sample that lasts nothing. A join keeps every such sample, yet one
// lasting nothing may only end a table: the one that now has samples after it takes a unit
// from the sample before it, or, when that one is too short to give it, the table grows.
TEST(InsertTrackSegment, SamplesThatLastNothingAreKeptAndEndOnlyTheTable) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> dst, src;  // sample durations (media and movie time scale 600)
    std::vector<std::uint32_t> joined;
    std::vector<Edit> edits;
  };
  const Case cases[] = {
      {"the sample before lends a unit", {60, 60, 0}, {60, 60, 0}, {60, 59, 1, 60, 60, 0}, {E(240, 0)}},
      {"several at the end", {60, 0, 0}, {60, 0}, {58, 1, 1, 60, 0}, {E(120, 0)}},
      {"too short to lend", {1, 0}, {60, 0}, {1, 1, 60, 0}, {E(1, 0), E(60, 2)}},
      {"none at the end", {60, 60}, {60, 0}, {60, 60, 60, 0}, {E(180, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackSpec dstSpec = Samples(0);
    dstSpec.type = FOUR_CHAR_CODE("meta");
    dstSpec.format = FOUR_CHAR_CODE("gpmd");
    dstSpec.durations = c.dst;
    TrackSpec srcSpec = dstSpec;
    srcSpec.durations = c.src;
    srcSpec.file = "/media/b.mov";
    Pair p = TwoTracks(srcSpec, dstSpec);
    const TimeValue end = GetTrackDuration(p.dst);
    ASSERT_EQ(InsertTrackSegment(p.src, p.dst, 0, GetTrackDuration(p.src), end), noErr);
    EXPECT_EQ(SampleDurations(p.dst->media.samples), c.joined);
    EXPECT_EQ(p.dst->edits, c.edits);
    EXPECT_EQ(SampleDurations(p.src->media.samples), c.src);
  }
}

// A segment placed after frames that show past their decode end starts once they have shown:
// the last of them lasts longer instead of showing inside the next segment.
TEST(InsertTrackSegment, SegmentAfterReorderedFramesStartsWhenTheyEnd) {
  tvx::Movie* reorderedMovie = NewTestMovie();
  tvx::Movie* plainMovie = NewTestMovie();
  tvx::Movie* dstMovie = NewTestMovie();
  tvx::Track* reordered = AddTestTrack(*reorderedMovie, Samples(10));
  ShowLater(reordered, 60);
  reordered->edits = {E(600, 60)};
  tvx::Track* plain = AddTestTrack(*plainMovie, Samples(10, "/media/b.mov"));
  TrackSpec empty = Samples(0);
  tvx::Track* dst = AddTestTrack(*dstMovie, empty);
  ASSERT_EQ(InsertTrackSegment(reordered, dst, 0, 600, 0), noErr);
  ASSERT_EQ(InsertTrackSegment(plain, dst, 0, 600, 600), noErr);
  EXPECT_EQ(dst->edits, std::vector<Edit>{E(1200, 60)});
  const tvx::SampleTable& t = dst->media.samples;
  ASSERT_EQ(t.SampleCount(), 20u);
  EXPECT_EQ(t.SampleDuration(9), 120u);
  EXPECT_EQ(t.SampleTime(10), 660);
  EXPECT_EQ(t.CompositionOffset(10), 0);
}

}  // namespace
