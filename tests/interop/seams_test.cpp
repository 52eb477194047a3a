// Frames at the ends of edits: tracks without an edit list keep every frame where FFmpeg and
// GStreamer show it, and the seams of a join show neither a neighbour's frames nor a gap that
// stops a player.
#include "interop/interop_test.h"
#include "platform/model/movie_model.h"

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

}  // namespace
}  // namespace interop
