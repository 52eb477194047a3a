// Chapters and tracks chosen by name on real movies, checked with FFmpeg.
#include <algorithm>
#include <cstdio>

#include "interop/interop_test.h"

namespace interop {
namespace {

class ChaptersTracksTest : public FfmpegTest {
 protected:
  void SetUp() override {
    FfmpegTest::SetUp();
    if (IsSkipped()) return;
    for (const char* f : {"a.mov", "chapters.mov", "chapters.mp4", "two-sound.mov",
                          "named-tracks.mov"})
      dir.CopyFixture(f);
  }
  CommandResult Tweak(std::vector<std::string> args) {
    args.insert(args.begin(), Tool("cliptweak"));
    return interop::Run(args, dir.path());
  }
};

TEST_F(ChaptersTracksTest, ChapterListing) {
  for (const char* file : {"chapters.mov", "chapters.mp4"}) {
    SCOPED_TRACE(file);
    CommandResult r = Tweak({"-q", "-chaplist", file, "-o", "x.mov"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Chapter list for ") + file + ":\n\t* One\n\t* Two\n\t* Three\n");
  }
  CommandResult r = Tweak({"-q", "-chaplist", "-nochapter", "One", "chapters.mov", "-o", "x.mov"});
  EXPECT_EQ(r.out, "Chapter list for chapters.mov:\n\t  One\n\t* Two\n\t* Three\n");
}

// Chapters One 0-2 s, Two 2-4 s, Three 4-6 s; Two and Three begin between sync samples, which
// FFmpeg's edit-list handling decodes from the preceding one.
TEST_F(ChaptersTracksTest, ChapterSelectionLeavesThoseSpans) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<double, double>> spans;  // source seconds left, in order
  };
  const std::vector<Case> cases = {
      {{"-chapter", "Two"}, {{2, 4}}},
      {{"-nochapter", "Two"}, {{0, 2}, {4, 6}}},
      {{"-chapter", "One", "-chapter", "Three"}, {{0, 2}, {4, 6}}},
      {{"-nochapter", "One"}, {{2, 6}}},
      {{"-chapter", "Two", "-nochapter", "Two"}, {}},
  };
  const Frames source = DecodeFrames(dir / "chapters.mov");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = {"-q", "chapters.mov"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", "c.mov"});
    EXPECT_CLEAN_RUN(Tweak(args));

    std::vector<std::string> want;
    double seconds = 0;
    for (auto [from, to] : c.spans) {
      want = Concat(want, source.HashesBetween(from, to));
      seconds += to - from;
    }
    if (seconds == 0) {
      LoadedMovie loaded = LoadMovie(dir / "c.mov");
      ASSERT_EQ(loaded.status, noErr);
      EXPECT_EQ(GetMovieDuration(loaded.movie), 0);
      continue;
    }
    EXPECT_NEAR(ProbeDuration(dir / "c.mov"), seconds, 0.01);
    EXPECT_EQ(DecodeFrames(dir / "c.mov").Hashes(), want);
    EXPECT_NEAR(DecodeFrames(dir / "c.mov", "a").Seconds(), seconds, 2 * 1024.0 / 44100);
  }
}

TEST_F(ChaptersTracksTest, TrackListing) {
  struct Case {
    std::vector<std::string> options;
    const char* file;
    const char* listing;
  };
  const std::vector<Case> cases = {
      {{}, "a.mov", "\t* Video Track\n\t* Sound Track\n"},
      {{}, "chapters.mov", "\t* Video Track\n\t* Sound Track\n\t* Text Track\n"},
      {{}, "named-tracks.mov", "\t* Camera\n\t* Commentary\n"},
      {{}, "two-sound.mov", "\t* Video Track\n\t* Sound Track 1\n\t* Sound Track 2\n"},
      // Names are fixed before any track goes: the second stays "Sound Track 2".
      {{"-notrack", "Sound Track 1"}, "two-sound.mov",
       "\t* Video Track\n\t  Sound Track 1\n\t* Sound Track 2\n"},
      {{"-track", "Sound Track 2"}, "two-sound.mov",
       "\t  Video Track\n\t  Sound Track 1\n\t* Sound Track 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + ::testing::PrintToString(c.options));
    std::vector<std::string> args = {"-q", c.file, "-list"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", "t.mov"});
    CommandResult r = Tweak(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Track list for ") + c.file + ":\n" + c.listing);
  }
}

// Dropped tracks are gone from the written movie; the kept ones still decode to their source.
TEST_F(ChaptersTracksTest, DroppedTracksLeaveTheOutput) {
  EXPECT_CLEAN_RUN(Tweak({"-q", "a.mov", "-notrack", "Sound Track", "-o", "v.mov"}));
  EXPECT_EQ(Probe(dir / "v.mov", "stream=codec_type"), std::vector<std::string>{"video"});
  EXPECT_EQ(DecodeFrames(dir / "v.mov").Hashes(), DecodeFrames(dir / "a.mov").Hashes());

  EXPECT_CLEAN_RUN(Tweak({"-q", "two-sound.mov", "-notrack", "Sound Track 1", "-o", "s.mov"}));
  EXPECT_EQ(Probe(dir / "s.mov", "stream=codec_type"),
            (std::vector<std::string>{"video", "audio"}));
  EXPECT_EQ(DecodeFrames(dir / "s.mov", "a").Hashes(),
            DecodeFrames(dir / "two-sound.mov", "a:1").Hashes());

  EXPECT_CLEAN_RUN(Tweak({"-q", "named-tracks.mov", "-track", "Commentary", "-o", "n.mov"}));
  EXPECT_EQ(Probe(dir / "n.mov", "stream=codec_type"), std::vector<std::string>{"audio"});
}

TEST_F(ChaptersTracksTest, NoTrackKeptWarns) {
  CommandResult r = Tweak({"-q", "a.mov", "-track", "sound track", "-o", "t.mov"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Warning: no tracks from a.mov were used in the output movie\n");
}

}  // namespace
}  // namespace interop

namespace interop {
namespace {

/// The Nero chapter list of a movie as "start time in seconds, title" pairs, flattened the way
/// ffprobe prints them; empty when the movie has none.
std::vector<std::string> NeroChapters(const fs::path& file) {
  std::vector<std::string> out;
  LoadedMovie loaded = LoadMovie(file);
  if (loaded.movie == nullptr) return out;
  Handle h = NewHandle(0);
  if (GetUserData(GetMovieUserData(loaded.movie), h, FOUR_CHAR_CODE("chpl"), 1) == noErr) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(*h);
    const std::size_t size = std::size_t(GetHandleSize(h));
    std::size_t at = p[0] != 0 ? 8 : 4;
    std::size_t count = at < size ? p[at++] : 0;
    for (; count > 0 && at + 9 <= size; --count) {
      std::uint64_t start = 0;
      for (int i = 0; i < 8; ++i) start = start << 8 | p[at++];
      std::size_t length = p[at++];
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.6f", double(start) / 1e7);
      out.push_back(seconds);
      out.push_back(std::string(reinterpret_cast<const char*>(p) + at, std::min(length, size - at)));
      at += length;
    }
  }
  DisposeHandle(h);
  return out;
}

// FFmpeg's movies list their chapters twice: a chapter track and a Nero list ('chpl') in the
// user data. The list written out is the chapter track's as it stands after the changes, so
// FFmpeg reports the chapters the movie has (a stale list would add the old ones back).
// FFmpeg reads a chapter track's times without its edits' rate, so only the list is checked
// after a rate change.
TEST_F(ChaptersTracksTest, NeroChapterListFollowsTheChapterTrack) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> chapters;  // start time, title, start time, ...
    bool probed = true;                 // FFmpeg shows the same
  };
  const std::vector<Case> cases = {
      {{"cliptweak", "chapters.mp4"}, {"0.000000", "One", "2.000000", "Two", "4.000000", "Three"}},
      {{"cliptweak", "chapters.mp4", "-chapter", "Two"}, {"0.000000", "Two"}},
      {{"cliptweak", "chapters.mp4", "-nochapter", "Two"}, {"0.000000", "One", "2.000000", "Three"}},
      {{"cliptweak", "chapters.mp4", "-rate", "2"},
       {"0.000000", "One", "1.000000", "Two", "2.000000", "Three"}, false},
      {{"cliptweak", "-self-contained", "chapters.mp4", "-chapter", "Three"}, {"0.000000", "Three"}},
      {{"clipchain", "chapters.mp4", "chapters.mp4"},
       {"0.000000", "One", "2.000000", "Two", "4.000000", "Three", "6.000000", "One", "8.000000", "Two",
        "10.000000", "Three"}},
      {{"clipchain", "chapters.mp4", "-notrack", "Text Track", "a.mov"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> argv = {Tool(c.args[0]), "-q"};
    argv.insert(argv.end(), c.args.begin() + 1, c.args.end());
    argv.insert(argv.end(), {"-o", "c.mov"});
    EXPECT_CLEAN_RUN(interop::Run(argv, dir.path()));
    EXPECT_EQ(NeroChapters(dir / "c.mov"), c.chapters);
    if (c.probed) {
      EXPECT_EQ(Probe(dir / "c.mov", "chapter=start_time:chapter_tags=title"), c.chapters);
    }
  }
}

}  // namespace
}  // namespace interop
