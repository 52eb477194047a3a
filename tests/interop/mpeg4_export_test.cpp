// MPEG-4 output (-mp4): a real ISO file that FFmpeg, GStreamer and mediainfo read, holding the
// inputs' frames by copy.
#include <fstream>

#include "interop/interop_test.h"

namespace interop {
namespace {

class Mpeg4ExportTest : public FfmpegTest {
 protected:
  void SetUp() override {
    FfmpegTest::SetUp();
    if (IsSkipped()) return;
    for (const char* f : {"a.mov", "b.mov", "h264.mov", "h264-b.mov", "chapters.mov"})
      dir.CopyFixture(f);
  }
  CommandResult Export(const std::vector<std::string>& inputs, const std::string& out) {
    std::vector<std::string> args = {Tool("clipchain"), "-q", "-mp4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.push_back("-o");
    args.push_back(out);
    return interop::Run(args, dir.path());
  }
};

// A join of two movies, MPEG-4 video and then H.264: every frame of both inputs decodes from
// the file in order, GStreamer plays all of them, and mediainfo sees an MPEG-4 file.
TEST_F(Mpeg4ExportTest, JoinDecodesToTheInputsFrames) {
  struct Case {
    const char* first;
    const char* second;
    const char* codec;
    int frames;
  };
  for (const Case& c : {Case{"a.mov", "b.mov", "mpeg4", 50}, Case{"h264.mov", "h264-b.mov", "h264", 50}}) {
    SCOPED_TRACE(c.codec);
    EXPECT_CLEAN_RUN(Export({c.first, c.second}, "x.mp4"));
    const fs::path out = dir / "x.mp4";
    Frames frames = DecodeFrames(out);
    ASSERT_TRUE(frames.ok) << frames.error;
    EXPECT_EQ(frames.Hashes(),
              Concat(DecodeFrames(dir / c.first).Hashes(), DecodeFrames(dir / c.second).Hashes()));
    ExpectSoundJoined(DecodePcm(out), {DecodePcm(dir / c.first), DecodePcm(dir / c.second)});
    EXPECT_EQ(Probe(out, "stream=codec_name"), (std::vector<std::string>{c.codec, "aac"}));
    EXPECT_EQ(TopLevelAtoms(out), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    for (const char* qtOnly : {"wave", "gmhd", "alis", "udta", "cmov"})
      EXPECT_FALSE(MovieAtomContains(out, qtOnly)) << qtOnly;

    if (HaveTool("gst-launch-1.0")) {
      GstResult g = GstDecodeVideo(out);
      EXPECT_TRUE(g.ok) << g.error;
      EXPECT_EQ(g.frames, c.frames);
    }
    if (HaveTool("mediainfo")) {
      CommandResult info = interop::Run({"mediainfo", "--Inform=General;%Format%|%CodecID%", out});
      EXPECT_EQ(info.out, "MPEG-4|mp42\n");
    }
  }
}

// The destination exists already: it is replaced as a whole by the new file.
TEST_F(Mpeg4ExportTest, ExistingDestinationIsReplaced) {
  const fs::path out = dir / "x.mp4";
  {
    std::ofstream old(out, std::ios::binary);
    old << std::string(1 << 20, 'x');
  }
  EXPECT_CLEAN_RUN(Export({"a.mov"}, "x.mp4"));
  EXPECT_EQ(TopLevelAtoms(out), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
  Frames frames = DecodeFrames(out);
  ASSERT_TRUE(frames.ok) << frames.error;
  EXPECT_EQ(frames.Hashes(), DecodeFrames(dir / "a.mov").Hashes());
}

// The chapter track goes along as timed text: the same names at the same times.
TEST_F(Mpeg4ExportTest, ChaptersSurvive) {
  EXPECT_CLEAN_RUN(Export({"chapters.mov"}, "c.mp4"));
  const std::string entries = "chapter=start_time,end_time:chapter_tags=title";
  const std::vector<std::string> chapters = Probe(dir / "c.mp4", entries);
  EXPECT_EQ(chapters, Probe(dir / "chapters.mov", entries));
  EXPECT_EQ(chapters.size(), 9u);
  EXPECT_EQ(Probe(dir / "c.mp4", "stream=codec_tag_string"),
            (std::vector<std::string>{"mp4v", "mp4a", "tx3g"}));
  if (HaveTool("mediainfo")) {
    CommandResult info = interop::Run({"mediainfo", dir / "c.mp4"});
    for (const char* line : {"00:00:00.000                             : One",
                             "00:00:02.000                             : Two",
                             "00:00:04.000                             : Three"})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
}

// QuickTime chapter names in the Macintosh character set come out as UTF-8 (here the first
// chapter's "One" patched to "On" + 0x8E, an e with an acute accent).
TEST_F(Mpeg4ExportTest, MacintoshChapterNamesBecomeUtf8) {
  std::string movie = ReadFile(dir / "chapters.mov");
  const std::string one("\x00\x03One\x00\x00\x00\x0C" "encd", 13);  // the sample, not the list
  const std::size_t at = movie.find(one);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(movie.find(one, at + 1), std::string::npos);
  movie[at + 4] = '\x8E';
  std::ofstream(dir / "roman.mov", std::ios::binary) << movie;
  EXPECT_CLEAN_RUN(Export({"roman.mov"}, "r.mp4"));
  EXPECT_EQ(Probe(dir / "r.mp4", "chapter_tags=title"),
            (std::vector<std::string>{"On\u00E9", "Two", "Three"}));
}

}  // namespace
}  // namespace interop
