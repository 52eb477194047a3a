// Frames at the ends of edits: tracks without an edit list keep every frame where FFmpeg and
// GStreamer show it, and the seams of a join show neither a neighbour's frames nor a gap that
// stops a player.
#include "interop/interop_test.h"
#include "platform/model/movie_model.h"

#include <cmath>
#include <sstream>

namespace interop {
namespace {

class SeamsTest : public FfmpegTest {
 protected:
  void SetUp() override {
    FfmpegTest::SetUp();
    if (IsSkipped()) return;
    for (const char* f : {"no-edit-list.mp4", "sound-longer.mov"}) dir.CopyFixture(f);
  }
  void ExpectGstreamerFrames(const fs::path& file, int frames) {
    if (!HaveTool("gst-launch-1.0")) {
      std::cout << "[ SKIPPED  ] gst-launch-1.0 not installed: GStreamer check skipped\n";
      return;
    }
    GstResult g = GstDecodeVideo(file);
    EXPECT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.frames, frames);
  }
  double StartSeconds(const fs::path& file, const std::string& stream) {
    std::vector<std::string> starts = Probe(file, "stream=start_time", stream);
    return starts.empty() ? -1 : std::stod(starts[0]);
  }
};

// H.264 with B-frames and no edit list shows its frames from 0.08 s to 3.08 s: all 75 come
// through, 0.08 s after the sound starts as in the input, alone and joined.
TEST_F(SeamsTest, NoEditListKeepsEveryFrameInSync) {
  const std::vector<std::string> input = DecodeFrames(Fixture("no-edit-list.mp4")).Hashes();
  ASSERT_EQ(input.size(), 75u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"reference", {"no-edit-list.mp4"}, input},
      {"self-contained", {"-self-contained", "no-edit-list.mp4"}, input},
      {"joined self-contained", {"-self-contained", "no-edit-list.mp4", "no-edit-list.mp4"},
       Concat(input, input)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {Tool("clipchain"), "-q"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-o", "out.mov"});
    EXPECT_CLEAN_RUN(interop::Run(argv, dir.path()));
    Frames frames = DecodeFrames(dir / "out.mov");
    ASSERT_TRUE(frames.ok) << frames.error;
    EXPECT_EQ(frames.Hashes(), c.frames);
    EXPECT_NEAR(StartSeconds(dir / "out.mov", "v") - StartSeconds(dir / "out.mov", "a"), 0.08, 0.001);
    if (c.args[0] == "-self-contained") ExpectGstreamerFrames(dir / "out.mov", int(c.frames.size()));
  }
}

// Sound 0.2 s longer than the picture: joined, the video track has a gap between the two
// parts. Copied, the last frame of the first part lasts through it, so GStreamer plays all 100
// frames; the reference movie keeps the gap as an empty edit.
TEST_F(SeamsTest, JoinWhoseSoundOutlastsItsPicturePlaysEveryFrame) {
  const std::vector<std::string> part = DecodeFrames(Fixture("sound-longer.mov")).Hashes();
  ASSERT_EQ(part.size(), 50u);
  for (const char* kind : {"-self-contained", "-mp4"}) {
    SCOPED_TRACE(kind);
    EXPECT_CLEAN_RUN(interop::Run({Tool("clipchain"), "-q", kind, "sound-longer.mov",
                                   "sound-longer.mov", "-o", "joined.mov"},
                                  dir.path()));
    EXPECT_EQ(DecodeFrames(dir / "joined.mov").Hashes(), Concat(part, part));
    ExpectGstreamerFrames(dir / "joined.mov", 100);
    ExpectSoundJoined(DecodePcm(dir / "joined.mov"), {DecodePcm(Fixture("sound-longer.mov")),
                                                      DecodePcm(Fixture("sound-longer.mov"))});
    LoadedMovie copied = LoadMovie(dir / "joined.mov");
    ASSERT_EQ(copied.status, noErr);
    EXPECT_EQ(copied.movie->tracks[0]->edits.size(), 1u) << "one edit for the copied video";
  }

  EXPECT_CLEAN_RUN(interop::Run({Tool("clipchain"), "-q", "sound-longer.mov", "sound-longer.mov",
                                 "-o", "ref.mov"},
                                dir.path()));
  LoadedMovie ref = LoadMovie(dir / "ref.mov");
  ASSERT_EQ(ref.status, noErr);
  const std::vector<tvx::Edit>& edits = ref.movie->tracks[0]->edits;
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[1].mediaTime, -1);
}

// Joins of generated clips, as cameras and FFmpeg make them, in both players: every frame and
// all the sound play, and each clip's sound starts within half a packet of its picture, however
// many seams come before it. Sound shorter than the picture leaves gaps the copy fills.
TEST_F(SeamsTest, JoinsPlayWholeAndInSyncInBothPlayers) {
  const bool gst = HaveTool("gst-launch-1.0");
  struct Case {
    const char* what;
    const char* frameRate;  // 30 frames of it
    const char* timeScale;  // of the video track, "" for FFmpeg's
    std::string sound;      // ffmpeg's options for the sound
    int rate;
    int packet;             // samples a packet decodes to
    double soundSeconds;
    int clips;
    const char* kind;
  };
  const std::string aac = "-c:a aac -aac_pns 0 -b:a 96k";
  const Case cases[] = {
      {"29.97 fps at time scale 90000, AAC stereo", "30000/1001", "90000", aac + " -ac 2", 48000,
       1024, 1.0, 3, "-self-contained"},
      {"30 fps at time scale 30, AAC mono, MPEG-4", "30", "30", aac + " -ac 1", 44100, 1024, 1.0, 3,
       "-mp4"},
      {"sound shorter than the picture, AAC 5.1", "30000/1001", "", aac + " -ac 6", 48000, 1024,
       0.6, 3, "-self-contained"},
      {"sound longer than the picture, AAC stereo", "30000/1001", "", aac + " -ac 2", 48000, 1024,
       1.1, 2, "-self-contained"},
      {"AC-3", "30000/1001", "", "-c:a ac3 -ac 2", 48000, 1536, 1.0, 3, "-self-contained"},
      {"MP3", "30000/1001", "", "-c:a libmp3lame -ac 2", 48000, 1152, 1.0, 3, "-self-contained"},
      {"Opus", "30000/1001", "", "-c:a libopus -ac 2", 48000, 960, 1.0, 3, "-self-contained"},
      {"100 clips, 29.97 fps at time scale 90000, AAC stereo", "30000/1001", "90000",
       aac + " -ac 2", 48000, 1024, 1.0, 100, "-self-contained"},
      {"100 clips, 30 fps at time scale 30, AAC mono, MPEG-4", "30", "30", aac + " -ac 1", 44100,
       1024, 1.0, 100, "-mp4"},
      {"100 clips, sound shorter than the picture, MP3", "30000/1001", "", "-c:a libmp3lame -ac 2",
       48000, 1152, 0.6, 100, "-self-contained"},
  };
  auto ffmpeg = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    return interop::Run(args);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Picture and sound made apart, so that each has the length asked for, then put together.
    const fs::path video = dir / "v.mp4", sound = dir / "a.mp4", clip = dir / "clip.mp4";
    CommandResult made = ffmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=96x64:rate=") + c.frameRate,
                                 "-frames:v", "30", "-c:v", "libx264", "-g", "15", "-pix_fmt",
                                 "yuv420p", video.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> args = {"-f", "lavfi", "-t", std::to_string(c.soundSeconds), "-i",
                                     "aevalsrc=0.3*sin(2*PI*(300+200*t)*t)|0.2*sin(2*PI*500*t):s=" +
                                         std::to_string(c.rate)};
    std::istringstream options(c.sound);
    for (std::string w; options >> w;) args.push_back(w);
    args.push_back(sound.string());
    made = ffmpeg(args);
    ASSERT_EQ(made.status, 0) << made.err;
    args = {"-i", video.string(), "-i", sound.string(), "-map", "0:v", "-map", "1:a", "-c", "copy"};
    if (*c.timeScale != 0) args.insert(args.end(), {"-video_track_timescale", c.timeScale});
    args.push_back(clip.string());
    made = ffmpeg(args);
    ASSERT_EQ(made.status, 0) << made.err;

    std::vector<std::string> argv = {Tool("clipchain"), "-q", c.kind};
    for (int k = 0; k < c.clips; ++k) argv.push_back(clip.string());
    argv.insert(argv.end(), {"-o", (dir / "joined.mov").string()});
    EXPECT_CLEAN_RUN(interop::Run(argv));

    const Frames inFrames = DecodeFrames(clip);
    const Frames frames = DecodeFrames(dir / "joined.mov");
    ASSERT_TRUE(frames.ok) << frames.error;
    const std::size_t perClip = inFrames.frames.size();
    ASSERT_EQ(frames.frames.size(), perClip * std::size_t(c.clips));
    if (gst) {
      EXPECT_EQ(GstDecodeVideo(dir / "joined.mov").frames, int(perClip) * c.clips);
    }

    // Sound: everything up to the last clip's picture, and the last clip's sound.
    const std::vector<std::int16_t> part = DecodePcm(clip);
    // (As the clip's edit lists say: an encoder may make the sound a little longer.)
    const double pictureSeconds = ProbeDuration(clip, "v"), soundSeconds = ProbeDuration(clip, "a");
    const double expected = ((c.clips - 1) * std::max(pictureSeconds, soundSeconds) + soundSeconds) * c.rate;
    const std::vector<std::int16_t> played = DecodePcm(dir / "joined.mov");
    EXPECT_NEAR(double(played.size()), expected, 1.5 * c.packet) << "FFmpeg";
    if (gst) {
      EXPECT_NEAR(double(GstDecodePcm(dir / "joined.mov").size()), expected, 1.5 * c.packet)
          << "GStreamer";
    }

    // Each clip's sound, a quarter second in, where its picture says.
    const std::size_t into = std::size_t(c.rate / 4);
    for (int k = 0; k < c.clips; ++k) {
      const double pictureStart = double(frames.frames[std::size_t(k) * perClip].pts) * frames.timeBase;
      const std::int64_t guess = std::llround(pictureStart * c.rate);
      const std::int64_t found = FindSound(played, part, into, guess, 2 * c.packet);
      ASSERT_GE(found, 0) << "clip " << k << "'s sound not found near its picture";
      EXPECT_LE(std::abs(found - guess), c.packet / 2) << "clip " << k;
    }
  }
}

}  // namespace
}  // namespace interop
