// Joins of more inputs than the process may hold open files: every output form works at a low
// open-file limit and plays every input's frames in order.
#include <cmath>

#include "interop/interop_test.h"

namespace interop {
namespace {

constexpr int kInputs = 300;
constexpr int kDistinct = 3;
// Far below the number of inputs: the run may hold only a few of them open at once.
constexpr const char* kLimit = "ulimit -n 32 && exec \"$0\" \"$@\"";

class ManyInputsTest : public FfmpegTest {
 protected:
  void SetUp() override {
    FfmpegTest::SetUp();
    if (IsSkipped()) return;
    // A few distinct clips of five frames and a fifth of a second of sound, each input a copy of
    // one of them in turn, so an input read in the wrong place shows in the decoded frames.
    for (int k = 0; k < kDistinct; ++k) {
      const fs::path clip = clips.path() / ("clip" + std::to_string(k) + ".mov");
      const CommandResult made = interop::Run(
          {"ffmpeg",     "-hide_banner",
           "-loglevel",  "error",
           "-nostdin",   "-y",
           "-f",         "lavfi",
           "-i",         "testsrc2=size=64x48:rate=25",
           "-f",         "lavfi",
           "-i",         "sine=frequency=" + std::to_string(330 * (k + 1)) + ":sample_rate=48000",
           "-ss",        std::to_string(k),
           "-t",         "0.2",
           "-c:v",       "libx264",
           "-preset",    "ultrafast",
           "-g",         "5",
           "-c:a",       "aac",
           "-ac",        "1",
           clip.string()});
      ASSERT_EQ(made.status, 0) << made.err;
      clipFrames.push_back(DecodeFrames(clip).Hashes());
      ASSERT_EQ(clipFrames.back().size(), 5u);
      clipSeconds.push_back(DecodeFrames(clip, "a").Seconds());
      clipPlaces.push_back(ProbeDuration(clip));
    }
    for (int i = 0; i < kInputs; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "in_%03d.mov", i);
      fs::copy_file(clips.path() / ("clip" + std::to_string(i % kDistinct) + ".mov"), dir / name);
      names.push_back(name);
    }
  }

  /// The tool run in the test's folder under the lowered limit.
  CommandResult AtLimit(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sh", "-c", kLimit, Tool(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return interop::Run(argv, dir.path());
  }

  TempDir clips;
  std::vector<std::vector<std::string>> clipFrames;
  std::vector<double> clipSeconds;  // the sound FFmpeg decodes from a clip
  std::vector<double> clipPlaces;   // how long a clip lasts in a join: where the next one starts
  std::vector<std::string> names;
};

TEST_F(ManyInputsTest, HundredsOfClipsJoinInEveryFormAtALowOpenFileLimit) {
  std::vector<std::string> expected;
  double seconds = 0;
  for (int i = 0; i < kInputs; ++i) {
    expected = Concat(expected, clipFrames[i % kDistinct]);
    seconds += i + 1 < kInputs ? clipPlaces[i % kDistinct] : clipSeconds[i % kDistinct];
  }
  const struct {
    const char* form;
    const char* option;  // none for the reference join
    const char* output;
  } cases[] = {
      {"reference", nullptr, "ref.mov"},
      {"self-contained", "-self-contained", "self.mov"},
      {"MPEG-4", "-mp4", "out.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    std::vector<std::string> args = {"-q"};
    if (c.option != nullptr) args.push_back(c.option);
    args.insert(args.end(), names.begin(), names.end());
    args.insert(args.end(), {"-o", c.output});
    EXPECT_CLEAN_RUN(AtLimit("clipchain", args));
    fs::path played = dir / c.output;
    if (c.option == nullptr) {
      // FFmpeg reads one data file per track: the reference join is played through a copy made
      // from it, itself under the limit, which reads every input again.
      EXPECT_CLEAN_RUN(AtLimit("cliptweak", {"-q", "-self-contained", c.output, "-o", "flat.mov"}));
      played = dir / "flat.mov";
    }
    const Frames frames = DecodeFrames(played);
    ASSERT_TRUE(frames.ok) << frames.error;
    EXPECT_EQ(frames.Hashes(), expected);
    // The sound of every input where its picture is, the last one's to its end: a seam may
    // gain or lose part of a packet, and nothing adds up over the seams.
    EXPECT_NEAR(DecodeFrames(played, "a").Seconds(), seconds, 1024.0 / 48000.0);
  }
}

// Clips whose length is no whole number of the movie's units (7 frames at 30000/1001 fps last
// 233.567 ms; a join gives each 233 ms) join into one edit over the copied media: every frame
// of every clip plays, in FFmpeg and in GStreamer, to the last one, however many clips.
TEST_F(FfmpegTest, NtscRateClipsJoinWithoutLosingTheirLastFrames) {
  constexpr int kClips = 200;
  const fs::path clip = dir / "clip.mov";
  const CommandResult made = interop::Run(
      {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
       "testsrc2=size=64x48:rate=30000/1001", "-frames:v", "7", "-c:v", "libx264", "-preset",
       "ultrafast", "-g", "7", clip.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<std::string> clipFrames = DecodeEveryFrame(clip).Hashes();
  ASSERT_EQ(clipFrames.size(), 7u);
  std::vector<std::string> args = {"-q", ""};
  std::vector<std::string> expected;
  for (int i = 0; i < kClips; ++i) {
    const std::string name = "in_" + std::to_string(i) + ".mov";
    fs::copy_file(clip, dir / name);
    args.push_back(name);
    expected = Concat(expected, clipFrames);
  }
  for (const char* form : {"-self-contained", "-mp4"}) {
    SCOPED_TRACE(form);
    args[1] = form;
    const std::string output = std::string("out") + (form[1] == 'm' ? ".mp4" : ".mov");
    std::vector<std::string> run = {Tool("clipchain")};
    run.insert(run.end(), args.begin(), args.end());
    run.insert(run.end(), {"-o", output});
    EXPECT_CLEAN_RUN(interop::Run(run, dir.path()));
    const Frames frames = DecodeEveryFrame(dir / output);
    ASSERT_TRUE(frames.ok) << frames.error;
    EXPECT_EQ(frames.Hashes(), expected);
    if (HaveTool("gst-launch-1.0")) {
      const GstResult g = GstDecodeVideo(dir / output);
      ASSERT_TRUE(g.ok) << g.error;
      EXPECT_EQ(g.frames, 7 * kClips);
    }
  }
}

}  // namespace
}  // namespace interop
