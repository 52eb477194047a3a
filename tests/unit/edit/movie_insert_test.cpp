// Whole-movie inserts: which destination track receives which source track, and parallel adds.
#include <gtest/gtest.h>

#include "unit/edit/movie_builder.h"

namespace {

using testing_movies::AddTestTrack;
using testing_movies::E;
using testing_movies::NewTestMovie;
using testing_movies::TrackSpec;
using tvx::Edit;

// Ten frames of 60 units each make a 600-unit track, which fills the 600-unit spans these tests
// insert; every other property stays at TrackSpec's defaults, so a changed copy differs from it in
// one property only.
TrackSpec Video(std::size_t frames = 10) {
  TrackSpec spec;
  spec.durations.assign(frames, 60);
  return spec;
}

// Ten packets of 4800 at 48000 last as long as Video()'s ten frames, so a sound track and a video
// track built with the defaults end together at movie time 600.
TrackSpec Sound(std::size_t packets = 10) {
  TrackSpec spec;
  spec.type = SoundMediaType;
  spec.format = FOUR_CHAR_CODE("mp4a");
  spec.mediaScale = 48000;
  spec.durations.assign(packets, 4800);  // 0.1 s each, like the video's frames
  return spec;
}

// Whether src's second track joins dst's video track or becomes a new one depends on kind, sample
// format, width and media time scale; a single difference is enough to give it a track of its own.
TEST(InsertMovieSegment, MatchesTracksByKindFormatAndGeometry) {
  struct Case {
    const char* name;
    TrackSpec second;                // src's second track (its first is a matching sound track)
    std::size_t dstTracks;           // after the insert
    std::vector<Edit> dstVideoEdits;  // of dst's original video track
  };
  TrackSpec otherSize = Video();
  otherSize.width = 320 << 16;
  TrackSpec otherFormat = Video();
  otherFormat.format = FOUR_CHAR_CODE("mp4v");
  TrackSpec otherScale = Video();
  otherScale.mediaScale = 30000;
  otherScale.durations.assign(10, 3000);
  // With a match, src's video is appended to dst's and continues its edit, giving one edit of
  // 1200; without one, dst's video stays at 600 and a third track is added.
  const Case cases[] = {
      {"same kind", Video(), 2, {E(1200, 0)}},
      {"other size", otherSize, 3, {E(600, 0)}},
      {"other format", otherFormat, 3, {E(600, 0)}},
      {"other media time scale", otherScale, 3, {E(600, 0)}},
  };
  for (const Case& c : cases) {
    tvx::Movie* dst = NewTestMovie();
    tvx::Track* video = AddTestTrack(*dst, Video());
    tvx::Track* audio = AddTestTrack(*dst, Sound());
    tvx::Movie* src = NewTestMovie();
    AddTestTrack(*src, Sound());  // src order differs from dst's on purpose
    AddTestTrack(*src, c.second);
    // Copies src's first 600 units to dst at 600, where dst's tracks end, so media appended to a
    // matched track continues that track's single edit.
    ASSERT_EQ(InsertMovieSegment(src, dst, 0, 600, 600), noErr) << c.name;
    EXPECT_EQ(GetMovieTrackCount(dst), long(c.dstTracks)) << c.name;
    EXPECT_EQ(video->edits, c.dstVideoEdits) << c.name;
    // dst's sound track receives src's first track even though the two movies list their tracks in
    // different orders: its 10 samples plus src's 10 give 20.
    EXPECT_EQ(audio->edits, std::vector<Edit>{E(1200, 0)}) << c.name;
    EXPECT_EQ(audio->media.samples.SampleCount(), 20u) << c.name;
    if (c.dstTracks == 3) {
      tvx::Track* added = GetMovieIndTrack(dst, 3);
      // A track added for an unmatched source is empty up to dstIn and then shows 600 units from
      // the start of its own media.
      EXPECT_EQ(added->edits, (std::vector<Edit>{E(600, -1), E(600, 0)})) << c.name;
      EXPECT_EQ(added->width, c.second.width) << c.name;
    }
    // The insert leaves the source movie's edits as they were.
    EXPECT_EQ(src->tracks[1]->edits, std::vector<Edit>{E(600, 0)}) << c.name;
  }
}

// A language stored as a Macintosh code and the same one stored as an ISO code are one language.
TEST(InsertMovieSegment, MatchesLanguagesWhateverTheirKind) {
  struct Case {
    const char* name;
    std::uint16_t dst, src;
    bool shared;
  };
  // Each case gives the two tracks' language codes; when they count as one language, src's track
  // joins dst's and the count stays 1, and otherwise a second track is added.
  const Case cases[] = {
      {"undetermined", 0x7FFF, 0x7FFF, true},
      {"Macintosh French and ISO fra", 1, 0x1A41, true},
      {"Macintosh German and ISO ger", 2, 0x1CB2, true},
      {"ISO ger and ISO deu", 0x1CB2, 0x10B5, true},
      {"Macintosh English and ISO eng", 0, 0x15C7, true},
      {"English and undetermined", 0, 0x7FFF, false},
      {"Macintosh French and ISO deu", 1, 0x10B5, false},
  };
  for (const Case& c : cases) {
    tvx::Movie* dst = NewTestMovie();
    AddTestTrack(*dst, Video())->media.language = c.dst;
    tvx::Movie* src = NewTestMovie();
    AddTestTrack(*src, Video())->media.language = c.src;
    ASSERT_EQ(InsertMovieSegment(src, dst, 0, 600, 600), noErr) << c.name;
    EXPECT_EQ(GetMovieTrackCount(dst), c.shared ? 1 : 2) << c.name;
  }
}

// Only the first source video joins dst's track; the second, which holds 5 frames or 300 units,
// gets a new track that is empty until 600.
TEST(InsertMovieSegment, TwoLikeSourceTracksNeverShareOneDestination) {
  tvx::Movie* dst = NewTestMovie();
  tvx::Track* video = AddTestTrack(*dst, Video());
  tvx::Movie* src = NewTestMovie();
  AddTestTrack(*src, Video());
  AddTestTrack(*src, Video(5));
  ASSERT_EQ(InsertMovieSegment(src, dst, 0, 600, 600), noErr);
  ASSERT_EQ(GetMovieTrackCount(dst), 2);
  EXPECT_EQ(video->edits, std::vector<Edit>{E(1200, 0)});
  EXPECT_EQ(dst->tracks[1]->edits, (std::vector<Edit>{E(600, -1), E(300, 0)}));
}

// dst's tracks last 1200, 1200 and 180, and src offers only video, so the text track receives
// nothing while still needing to move with the rest.
TEST(InsertMovieSegment, TracksThatReceiveNothingKeepInStep) {
  tvx::Movie* dst = NewTestMovie();
  AddTestTrack(*dst, Video(20));               // 1200
  tvx::Track* text = AddTestTrack(*dst, [] {  // 1200, receives nothing
    TrackSpec t = Video(20);
    t.type = TextMediaType;
    t.format = FOUR_CHAR_CODE("text");
    return t;
  }());
  tvx::Track* shortSound = AddTestTrack(*dst, Sound(3));  // 180: ends before dstIn
  tvx::Movie* src = NewTestMovie();
  AddTestTrack(*src, Video(5));
  // Inserts 300 units at 600: the text track gets an empty edit at 600 that splits its edit in
  // two, and the sound track, which ends at 180, gets no trailing empty edit; the movie grows from
  // 1200 to 1500.
  ASSERT_EQ(InsertMovieSegment(src, dst, 0, 300, 600), noErr);
  EXPECT_EQ(text->edits, (std::vector<Edit>{E(600, 0), E(300, -1), E(600, 600)}));
  EXPECT_EQ(shortSound->edits, std::vector<Edit>{E(180, 0)});
  EXPECT_EQ(GetMovieDuration(dst), 1500);
}

TEST(InsertMovieSegment, SourceTrackWithoutContentAddsNoTrack) {
  tvx::Movie* dst = NewTestMovie();
  AddTestTrack(*dst, Video());
  tvx::Movie* src = NewTestMovie();
  AddTestTrack(*src, Sound());
  tvx::Track* late = AddTestTrack(*src, Sound());
  // Over src's span 0..600 this track holds only its empty edit, so it brings nothing; dst gets
  // just one new track, for the first sound track.
  late->edits = {E(900, -1), E(300, 0)};  // starts after the inserted span
  ASSERT_EQ(InsertMovieSegment(src, dst, 0, 600, 600), noErr);
  EXPECT_EQ(GetMovieTrackCount(dst), 2);
}

// The source movie runs at 1000 units a second, so its 1000-unit span is one second, which becomes
// 600 units in dst.
TEST(InsertMovieSegment, ConvertsBetweenMovieTimeScales) {
  tvx::Movie* dst = NewTestMovie(600);
  tvx::Track* video = AddTestTrack(*dst, Video());
  tvx::Movie* src = NewTestMovie(1000);
  AddTestTrack(*src, Video());  // 1000 units of 1/1000 s
  // 1000 units at 1000 become 600 at 600, appended at 600 to make one edit of 1200.
  ASSERT_EQ(InsertMovieSegment(src, dst, 0, 1000, 600), noErr);
  EXPECT_EQ(video->edits, std::vector<Edit>{E(1200, 0)});
}

TEST(InsertMovieSegment, StatusesForBadArguments) {
  tvx::Movie* dst = NewTestMovie();
  AddTestTrack(*dst, Video());
  // A null movie on either side is refused, as are a negative source duration and a negative
  // destination time; dst still lasts 600 afterwards.
  EXPECT_EQ(InsertMovieSegment(nullptr, dst, 0, 600, 0), invalidMovie);
  EXPECT_EQ(InsertMovieSegment(dst, nullptr, 0, 600, 0), invalidMovie);
  EXPECT_EQ(InsertMovieSegment(dst, dst, 0, -1, 0), invalidDuration);
  EXPECT_EQ(InsertMovieSegment(dst, dst, 0, 600, -5), invalidTime);
  EXPECT_EQ(GetMovieDuration(dst), 600);
}

TEST(InsertMovieSegment, MovieIntoItself) {
  tvx::Movie* movie = NewTestMovie();
  tvx::Track* video = AddTestTrack(*movie, Video());
  tvx::Track* audio = AddTestTrack(*movie, Sound());
  // Each track matches itself, so it gains a second edit that points to its own media from 0, and
  // no samples are copied: the video keeps 10.
  ASSERT_EQ(InsertMovieSegment(movie, movie, 0, 600, 600), noErr);
  EXPECT_EQ(GetMovieTrackCount(movie), 2);
  EXPECT_EQ(video->edits, (std::vector<Edit>{E(600, 0), E(600, 0)}));
  EXPECT_EQ(audio->edits, (std::vector<Edit>{E(600, 0), E(600, 0)}));
  EXPECT_EQ(video->media.samples.SampleCount(), 10u);
}

// The new track takes volume, alternate group, handler type, media time scale, language and user
// data from the source, but no edits or samples.
TEST(AddEmptyTrackToMovie, CopiesSettingsNotContent) {
  tvx::Movie* src = NewTestMovie();
  TrackSpec spec = Sound();
  tvx::Track* source = AddTestTrack(*src, spec);
  source->volume = 0x80;
  source->alternateGroup = 1;
  source->media.language = 21;
  source->userData.items.push_back({kUserDataName, {'m', 'i', 'c'}});
  tvx::Movie* dst = NewTestMovie();
  Track added = nullptr;
  ASSERT_EQ(AddEmptyTrackToMovie(source, dst, nullptr, 0, &added), noErr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->movie, dst);
  EXPECT_EQ(added->volume, 0x80);
  EXPECT_EQ(added->alternateGroup, 1);
  EXPECT_EQ(added->media.handlerType, SoundMediaType);
  EXPECT_EQ(added->media.timeScale, 48000);
  EXPECT_EQ(added->media.language, 21);
  EXPECT_EQ(added->userData.items.size(), 1u);
  EXPECT_TRUE(added->edits.empty());
  EXPECT_EQ(added->media.samples.SampleCount(), 0u);

  // Starts out non-null so the check can show that a refused call writes nullptr to the output.
  Track none = source;
  EXPECT_EQ(AddEmptyTrackToMovie(source, nullptr, nullptr, 0, &none), invalidMovie);
  EXPECT_EQ(none, nullptr);
  // A null source track gives invalidTrack.
  EXPECT_EQ(AddEmptyTrackToMovie(nullptr, dst, nullptr, 0, &none), invalidTrack);
}

// Unlike an insert, every source track that has content is added as a new track and never joins an
// existing one; the track with no edits is skipped.
TEST(AddMovieSelection, AddsEverySourceTrackFromTheSelectionStart) {
  struct Case {
    const char* name;
    TimeValue selectionStart, selectionDuration;
    std::vector<Edit> addedVideo;
    std::vector<Edit> addedSound;
  };
  // A zero selection duration keeps the source timing, and a nonzero one scales each added track
  // by the same factor: 600 into 1200 gives rate 1/2 and turns the 300-unit sound into 600, while
  // 600 into 300 gives rate 2 and 150.
  const Case cases[] = {
      {"at time 0", 0, 0, {E(600, 0)}, {E(300, 0)}},
      {"later start", 300, 0, {E(300, -1), E(600, 0)}, {E(300, -1), E(300, 0)}},
      {"stretched to the selection", 0, 1200, {E(1200, 0, fixed1 / 2)}, {E(600, 0, fixed1 / 2)}},
      {"squeezed to the selection", 0, 300, {E(300, 0, fixed1 * 2)}, {E(150, 0, fixed1 * 2)}},
  };
  for (const Case& c : cases) {
    tvx::Movie* dst = NewTestMovie();
    tvx::Track* existing = AddTestTrack(*dst, Video(20));
    tvx::Movie* src = NewTestMovie();
    AddTestTrack(*src, Video());
    AddTestTrack(*src, Sound(5));
    tvx::Track* hollow = AddTestTrack(*src, Video());
    hollow->edits = {};  // no content: not added
    SetMovieSelection(dst, c.selectionStart, c.selectionDuration);
    AddMovieSelection(dst, src);
    EXPECT_EQ(GetMoviesError(), noErr) << c.name;
    ASSERT_EQ(GetMovieTrackCount(dst), 3) << c.name;
    // The existing video track is the same kind as src's first track, yet it stays at 1200.
    EXPECT_EQ(existing->edits, std::vector<Edit>{E(1200, 0)}) << c.name;
    EXPECT_EQ(dst->tracks[1]->edits, c.addedVideo) << c.name;
    EXPECT_EQ(dst->tracks[2]->edits, c.addedSound) << c.name;
    // The added video carries src's 10 samples, while src's own edits stay as they were.
    EXPECT_EQ(dst->tracks[1]->media.samples.SampleCount(), 10u) << c.name;
    EXPECT_EQ(src->tracks[0]->edits, std::vector<Edit>{E(600, 0)}) << c.name;
  }
}

TEST(CopyMovieSettings, CopiesRateVolumeMatrixAndUserData) {
  tvx::Movie* src = NewTestMovie();
  src->preferredRate = fixed1 * 2;
  src->preferredVolume = 0x80;
  src->matrix.matrix[2][0] = 10 << 16;
  src->userData.items.push_back({FOUR_CHAR_CODE("\xA9nam"), {0, 1, 0, 0, 'x'}});
  src->userData.items.push_back({FOUR_CHAR_CODE("chpl"), {1, 0, 0, 0, 0, 0, 0, 0, 0}});
  tvx::Movie* dst = NewTestMovie(1000);
  AddTestTrack(*dst, Video());
  // The literal is split so that the hex escape ends after A9; written as one, the escape would
  // run on into the hex digits d and a.
  dst->userData.items.push_back({FOUR_CHAR_CODE("\xA9" "day"), {0, 1, 0, 0, '1'}});
  dst->userData.items.push_back({FOUR_CHAR_CODE("chpl"), {1, 0, 0, 0, 0, 0, 0, 0, 1, 2}});
  // dst keeps its time scale and track; its annotation is replaced by src's, but its own chapter
  // list, which holds 10 bytes, is kept in place of src's 9-byte one.
  ASSERT_EQ(CopyMovieSettings(src, dst), noErr);
  EXPECT_EQ(dst->preferredRate, fixed1 * 2);
  EXPECT_EQ(dst->preferredVolume, 0x80);
  EXPECT_EQ(dst->matrix.matrix[2][0], 10 << 16);
  // The annotations are src's; the chapter list stays dst's: its times are dst's own.
  ASSERT_EQ(dst->userData.items.size(), 2u);
  EXPECT_EQ(dst->userData.items[0].type, FOUR_CHAR_CODE("\xA9nam"));
  EXPECT_EQ(dst->userData.items[1].type, FOUR_CHAR_CODE("chpl"));
  EXPECT_EQ(dst->userData.items[1].data.size(), 10u);
  EXPECT_EQ(dst->timeScale, 1000);
  EXPECT_EQ(dst->tracks.size(), 1u);
}

TEST(DisposeMovieTrack, RemovesTheTrackAndReferencesToIt) {
  tvx::Movie* movie = NewTestMovie();
  tvx::Track* video = AddTestTrack(*movie, Video());
  tvx::Track* chapters = AddTestTrack(*movie, Video());
  // The video track's chapter-list reference to the other track has to go when that track is
  // disposed.
  video->references.push_back({kTrackReferenceChapterList, {chapters}});
  DisposeMovieTrack(chapters);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMovieTrackCount(movie), 1);
  EXPECT_EQ(GetTrackReferenceCount(video, kTrackReferenceChapterList), 0);
  // A null track sets the movies error to invalidTrack.
  DisposeMovieTrack(nullptr);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
}

}  // namespace
