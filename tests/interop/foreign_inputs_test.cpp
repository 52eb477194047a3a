// Movies as phones, action cameras and MP4Box write them: what they carry survives every output
// (chapter lists, in-band parameter sets, fine time scales, telemetry, subtitles), and what the
// tool cannot write is refused rather than written half.
#include <algorithm>

#include "interop/interop_test.h"
#include "platform/model/movie_model.h"

namespace interop {
namespace {

class ForeignInputsTest : public FfmpegTest {
 protected:
  void SetUp() override {
    FfmpegTest::SetUp();
    if (IsSkipped()) return;
    for (const char* f : {"a.mov", "small.mov", "h264.mov", "h264-b.mov", "nero-chapters.mp4",
                          "avc3-sets-change.mp4", "timescale-1e9.mp4", "subtitles.mp4",
                          "telemetry.mp4", "no-dinf.mov", "hevc.mp4", "stereo48k.m4a"})
      dir.CopyFixture(f);
  }
  /// Runs clipchain, clipstack or cliptweak (the first word) with the rest, quietly, in dir.
  CommandResult Quiet(std::vector<std::string> words) {
    words[0] = Tool(words[0]);
    words.insert(words.begin() + 1, "-q");
    return interop::Run(words, dir.path());
  }
  std::vector<std::string> Twice(const std::string& file) {
    const std::vector<std::string> once = DecodeFrames(dir / file).Hashes();
    return Concat(once, once);
  }
};

/// MP4Box (GPAC) reads a file through and says nothing is wrong: where it is installed.
void ExpectMp4BoxReads(const fs::path& file) {
  if (!HaveTool("MP4Box")) return;
  CommandResult info = interop::Run({"MP4Box", "-info", file.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.err.find("failed"), std::string::npos) << info.err;
}

// MP4Box writes chapters as a Nero list ('chpl') with no chapter track. The list is all there is
// of the chapters, so every output keeps it, and a join moves each later movie's list to where
// that movie starts (a.mov, 2 s, has none).
TEST_F(ForeignInputsTest, NeroChapterListsWithoutAChapterTrackAreKept) {
  const std::vector<std::string> three = {"0.000000", "Intro", "1.000000", "Middle", "2.000000", "End"};
  const std::vector<std::string> six = Concat(three, {"3.000000", "Intro", "4.000000", "Middle", "5.000000", "End"});
  struct Case {
    std::vector<std::string> run;
    const char* output;
    std::vector<std::string> chapters;  // start time, title, ...
  };
  const std::vector<Case> cases = {
      {{"cliptweak", "nero-chapters.mp4", "-o", "t.mov"}, "t.mov", three},
      {{"cliptweak", "-self-contained", "nero-chapters.mp4", "-o", "t.mov"}, "t.mov", three},
      {{"clipchain", "-mp4", "nero-chapters.mp4", "-o", "t.mp4"}, "t.mp4", three},
      {{"clipchain", "nero-chapters.mp4", "nero-chapters.mp4", "-o", "j.mov"}, "j.mov", six},
      {{"clipchain", "-force-same-tracks", "-self-contained", "nero-chapters.mp4", "nero-chapters.mp4",
        "-o", "j.mov"},
       "j.mov",
       six},
      {{"cliptweak", "nero-chapters.mp4", "nero-chapters.mp4", "-mp4", "-o", "j.mp4"}, "j.mp4", six},
      {{"clipchain", "nero-chapters.mp4", "a.mov", "-o", "j.mov"}, "j.mov", three},
      {{"clipchain", "a.mov", "nero-chapters.mp4", "-o", "j.mov"},
       "j.mov",
       {"2.000000", "Intro", "3.000000", "Middle", "4.000000", "End"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.run));
    EXPECT_CLEAN_RUN(Quiet(c.run));
    EXPECT_EQ(Probe(dir / c.output, "chapter=start_time:chapter_tags=title"), c.chapters);
  }

  // Saving the user's own file in place keeps its chapters too.
  EXPECT_CLEAN_RUN(Quiet({"cliptweak", "nero-chapters.mp4", "-save-in-place"}));
  EXPECT_EQ(Probe(dir / "nero-chapters.mp4", "chapter=start_time:chapter_tags=title"), three);
  if (HaveTool("mediainfo")) {
    CommandResult info = interop::Run({"mediainfo", (dir / "nero-chapters.mp4").string()});
    for (const char* line : {"00:00:00.000                             : Intro",
                             "00:00:02.000                             : End"})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
}

/// True when GStreamer has the element (h264parse, which qtdemux needs for 'avc3', comes with
/// gst-plugins-bad).
bool HaveGstElement(const std::string& name) {
  return HaveTool("gst-inspect-1.0") && interop::Run({"gst-inspect-1.0", name}).status == 0;
}

// The clip's first second has its parameter sets in 'avcC' only, its second second its own in
// band. Played again after itself, the clip's first frames need the sets of 'avcC' back: every
// output decodes to the clip's frames twice over (the reference movie by a description change,
// the copies with the sets in band as well).
TEST_F(ForeignInputsTest, InBandParameterSetsDoNotCarryIntoTheNextClip) {
  const std::vector<std::string> expected = Twice("avc3-sets-change.mp4");
  ASSERT_EQ(expected.size(), 40u);
  struct Case {
    std::vector<std::string> options;
    const char* output;
  };
  for (const Case& c : {Case{{}, "j.mov"}, Case{{"-self-contained"}, "j.mov"}, Case{{"-mp4"}, "j.mp4"}}) {
    SCOPED_TRACE(c.output + ::testing::PrintToString(c.options));
    std::vector<std::string> run = Concat({"clipchain"}, c.options);
    run = Concat(run, {"avc3-sets-change.mp4", "avc3-sets-change.mp4", "-o", c.output});
    EXPECT_CLEAN_RUN(Quiet(run));
    const Frames frames = DecodeFrames(dir / c.output);
    ASSERT_TRUE(frames.ok) << frames.error;
    EXPECT_EQ(frames.Hashes(), expected);
    // GStreamer ignores references.
    if (c.options.empty() || !HaveTool("gst-launch-1.0") || !HaveGstElement("h264parse")) continue;
    const GstResult g = GstDecodeVideo(dir / c.output);
    EXPECT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.frames, 40);
  }
}

// A movie time scale of 1e9 holds 2.1 s in a 32-bit time value: the output takes a coarser one
// and every clip finds its place.
TEST_F(ForeignInputsTest, FineMovieTimeScalesDoNotDropClips) {
  struct Case {
    std::vector<std::string> run;
    double seconds;
  };
  const std::vector<Case> cases = {
      {{"clipchain", "timescale-1e9.mp4", "timescale-1e9.mp4"}, 6},
      {{"clipchain", "-force-same-tracks", "timescale-1e9.mp4", "timescale-1e9.mp4", "timescale-1e9.mp4"}, 9},
      {{"cliptweak", "timescale-1e9.mp4", "a.mov"}, 5},
      {{"clipstack", "timescale-1e9.mp4", "timescale-1e9.mp4"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.run));
    EXPECT_CLEAN_RUN(Quiet(Concat(c.run, {"-self-contained", "-o", "j.mov"})));
    EXPECT_NEAR(ProbeDuration(dir / "j.mov"), c.seconds, 0.05);
  }
  EXPECT_CLEAN_RUN(Quiet({"clipchain", "-self-contained", "timescale-1e9.mp4", "timescale-1e9.mp4", "-o", "j.mov"}));
  EXPECT_EQ(DecodeFrames(dir / "j.mov").Hashes(), Twice("timescale-1e9.mp4"));
}

/// The sample durations of the first track of a handler type, as our reader reads them.
std::vector<std::uint32_t> SampleDurations(const fs::path& file, OSType handler) {
  std::vector<std::uint32_t> durations;
  LoadedMovie loaded = LoadMovie(file);
  EXPECT_EQ(loaded.status, noErr) << file;
  if (loaded.movie == nullptr) return durations;
  for (const auto& t : loaded.movie->tracks) {
    if (t->media.handlerType != handler) continue;
    for (std::uint32_t i = 0; i < t->media.samples.SampleCount(); ++i)
      durations.push_back(t->media.samples.SampleDuration(i));
    break;
  }
  return durations;
}

// Telemetry ('gpmd') ends in a sample that lasts nothing. Every output keeps it, and a join
// gives such a sample a duration wherever samples follow it: a table may hold one that lasts
// nothing only at its end (MP4Box refuses one in the middle).
TEST_F(ForeignInputsTest, SamplesThatLastNothingAreKept) {
  const OSType meta = FOUR_CHAR_CODE("meta");
  struct Case {
    std::vector<std::string> run;
    const char* output;
    std::vector<std::uint32_t> durations;  // of the telemetry track's samples (1e6 per second)
    bool reference = false;  // mediainfo counts a reference movie's samples from its duration
  };
  const std::vector<std::uint32_t> joined = {1000000, 999999, 1, 1000000, 1000000, 0};
  const std::vector<Case> cases = {
      {{"cliptweak", "-self-contained", "telemetry.mp4", "-o", "t.mov"}, "t.mov", {1000000, 1000000, 0}},
      {{"clipchain", "telemetry.mp4", "telemetry.mp4", "-o", "j.mov"}, "j.mov", joined, true},
      {{"clipchain", "-self-contained", "telemetry.mp4", "telemetry.mp4", "-o", "j.mov"}, "j.mov", joined},
      {{"clipchain", "-mp4", "telemetry.mp4", "telemetry.mp4", "-o", "j.mp4"}, "j.mp4", joined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.run));
    EXPECT_CLEAN_RUN(Quiet(c.run));
    const fs::path out = dir / c.output;
    EXPECT_EQ(SampleDurations(out, meta), c.durations);
    EXPECT_EQ(Probe(out, "stream=codec_tag_string,nb_frames", "d"),
              (std::vector<std::string>{"gpmd", std::to_string(c.durations.size())}));
    ExpectMp4BoxReads(out);
    if (HaveTool("mediainfo") && !c.reference) {
      CommandResult info = interop::Run({"mediainfo", "--Inform=Other;%FrameCount%", out.string()});
      EXPECT_EQ(info.out, std::to_string(c.durations.size()) + "\n");
    }
  }
}

// One MPEG-4 track is one stream to a player: a track that joins H.264 and H.265, or AAC of two
// sample rates and channel counts, cannot be written without conversion and is refused as any
// other such movie is. Clips alike but for their frames still export.
TEST_F(ForeignInputsTest, MpegFourTracksOfMixedFormatsAreRefused) {
  const std::string refusal =
      "The file cannot be output as MPEG-4 without conversion.\n"
      "You can convert the file with iTunes (if audio only), QuickTime Pro, or qt_tools.\n"
      "Type \"man Talvenix\" for more information.\n";
  struct Case {
    std::vector<std::string> inputs;
    int status;
  };
  const std::vector<Case> cases = {
      {{"h264.mov", "hevc.mp4"}, 4},
      {{"a.mov", "stereo48k.m4a"}, 4},
      {{"h264.mov", "h264-b.mov"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.inputs));
    fs::remove(dir / "m.mp4");
    CommandResult r = Quiet(Concat(Concat({"clipchain", "-mp4", "-force-same-tracks"}, c.inputs), {"-o", "m.mp4"}));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.status == 4 ? refusal : "");
    EXPECT_EQ(fs::exists(dir / "m.mp4"), c.status == 0);
  }
}

// A join that puts a later clip into a track of its own says so, naming the clip, the track and
// what differs, and how to join it into one track; not with -q, not counted as an error.
TEST_F(ForeignInputsTest, ClipsThatGetATrackOfTheirOwnAreNamed) {
  struct Case {
    std::vector<std::string> run;
    std::string warning;  // empty: none
  };
  const std::vector<Case> cases = {
      {{"clipchain", "a.mov", "small.mov"},
       "Warning: track \"Video Track\" of small.mov goes into a new track: 176x144 mp4v vs 160x120 mp4v "
       "(-force-same-tracks joins it into one track)\n"},
      {{"cliptweak", "h264.mov", "hevc.mp4"},
       "Warning: track \"Video Track\" of hevc.mp4 goes into a new track: 160x120 hvc1 vs 160x120 avc1 "
       "(clipchain -force-same-tracks joins it into one track)\n"},
      {{"clipchain", "a.mov", "stereo48k.m4a"},
       "Warning: track \"Sound Track\" of stereo48k.m4a goes into a new track: 48000 Hz 2 ch mp4a vs "
       "44100 Hz 1 ch mp4a (-force-same-tracks joins it into one track)\n"},
      {{"clipchain", "a.mov", "a.mov"}, ""},
      {{"clipchain", "-force-same-tracks", "a.mov", "small.mov"}, ""},
      {{"clipchain", "-unique-tracks", "a.mov", "small.mov"}, ""},
      {{"clipstack", "a.mov", "small.mov"}, ""},
  };
  const std::string note = "A non-self-contained movie is being created. Do not delete your original movies.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.run));
    std::vector<std::string> run = Concat(c.run, {"-o", "j.mov"});
    run[0] = Tool(run[0]);
    CommandResult loud = interop::Run(run, dir.path());
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(loud.err, c.warning + note);
    EXPECT_CLEAN_RUN(Quiet(Concat(c.run, {"-o", "j.mov"})));
  }
}

// A track without 'dinf' has its samples in its movie's own file. Wherever that track goes, its
// samples are found there: a reference movie names that file, never itself.
TEST_F(ForeignInputsTest, SamplesWithoutADataReferenceStayInTheirFile) {
  const std::string source = (dir / "no-dinf.mov").string();
  const std::vector<std::string> frames = DecodeFrames(dir / "no-dinf.mov").Hashes();
  ASSERT_EQ(frames.size(), 20u);
  struct Case {
    std::vector<std::string> run;
    const char* output;
  };
  const std::vector<Case> cases = {
      {{"clipchain", "no-dinf.mov", "-o", "r.mov"}, "r.mov"},
      {{"cliptweak", "r.mov", "-o", "rr.mov"}, "rr.mov"},
      {{"clipstack", "no-dinf.mov", "-o", "s.mov"}, "s.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.run));
    EXPECT_CLEAN_RUN(Quiet(c.run));
    LoadedMovie loaded = LoadMovie(dir / c.output);
    ASSERT_EQ(loaded.status, noErr);
    EXPECT_EQ(OfType(Summarize(loaded.movie), "vide").at(0).files, std::vector<std::string>{source});
    EXPECT_EQ(DecodeFrames(dir / c.output).Hashes(), frames);
  }
  // In the movie's own file the samples are its own.
  EXPECT_CLEAN_RUN(Quiet({"cliptweak", "no-dinf.mov", "-save-in-place"}));
  LoadedMovie saved = LoadMovie(dir / "no-dinf.mov");
  ASSERT_EQ(saved.status, noErr);
  EXPECT_EQ(OfType(Summarize(saved.movie), "vide").at(0).files, std::vector<std::string>{""});
  EXPECT_EQ(DecodeFrames(dir / "no-dinf.mov").Hashes(), frames);
}

// MPEG-4 files carry 3GPP timed text subtitles and timed metadata beside the video and sound:
// the export keeps enabled ones. FFmpeg shows the subtitles' text and the telemetry's samples,
// mediainfo a Text and an Other track.
TEST_F(ForeignInputsTest, MpegFourKeepsSubtitlesAndTelemetry) {
  EXPECT_CLEAN_RUN(Quiet({"clipchain", "-mp4", "subtitles.mp4", "-o", "s.mp4"}));
  EXPECT_EQ(Probe(dir / "s.mp4", "stream=codec_type,codec_tag_string"),
            (std::vector<std::string>{"video", "mp4v", "audio", "mp4a", "subtitle", "tx3g"}));
  CommandResult text = interop::Run({"ffmpeg", "-v", "error", "-i", (dir / "s.mp4").string(), "-map", "0:s",
                                     "-f", "srt", "-"});
  EXPECT_NE(text.out.find("First line"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Second line"), std::string::npos) << text.out;

  EXPECT_CLEAN_RUN(Quiet({"clipchain", "-mp4", "telemetry.mp4", "-o", "t.mp4"}));
  EXPECT_EQ(Probe(dir / "t.mp4", "stream=codec_type,codec_tag_string"),
            (std::vector<std::string>{"video", "mp4v", "audio", "mp4a", "data", "gpmd"}));
  EXPECT_EQ(PacketHashes(dir / "t.mp4", "d").Hashes(), PacketHashes(dir / "telemetry.mp4", "d").Hashes());
  for (const char* file : {"s.mp4", "t.mp4"}) {
    ExpectMp4BoxReads(dir / file);
    if (HaveTool("mediainfo")) {
      CommandResult info = interop::Run({"mediainfo", "--Inform=General;%TextCount%|%OtherCount%",
                                         (dir / file).string()});
      EXPECT_EQ(info.out, std::string(file) == "s.mp4" ? "1|\n" : "|1\n") << file;
    }
  }
}

}  // namespace
}  // namespace interop
