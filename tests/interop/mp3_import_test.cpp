// MP3 files as inputs: imported by reference, copied into self-contained movies, joined. FFmpeg
// is the oracle for what the files hold and for the sound. FFmpeg (5.1) trims the start of a
// sound edit in a movie but plays the last packet of an edit whole, so the exact check applies
// the movie's edit list to the media that FFmpeg decodes with the edit list ignored.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "interop/interop_test.h"
#include "platform/model/movie_model.h"

namespace interop {
namespace {

std::vector<std::int16_t> ToSamples(const std::string& bytes) {
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = std::int16_t(static_cast<unsigned char>(bytes[2 * i]) |
                          static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return pcm;
}

// FFmpeg's sound of an MP3 (its demuxer takes no movie options), mono.
std::vector<std::int16_t> Mp3Pcm(const fs::path& mp3) {
  CommandResult r = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", mp3.string(), "-map", "0:a:0",
                         "-ac", "1", "-f", "s16le", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  return ToSamples(r.out);
}

// The sound the movie's first track plays: its media decoded whole, cut by its edit list.
std::vector<std::int16_t> EditedPcm(const fs::path& movie) {
  CommandResult r = interop::Run({"ffmpeg", "-nostdin", "-v", "error", "-enable_drefs", "1", "-ignore_editlist", "1",
                         "-i", movie.string(), "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"});
  const std::vector<std::int16_t> media = ToSamples(r.out);
  LoadedMovie loaded = LoadMovie(movie);
  EXPECT_EQ(loaded.status, noErr);
  std::vector<std::int16_t> out;
  if (!loaded.movie || loaded.movie->tracks.empty()) return out;
  const tvx::Track& track = *loaded.movie->tracks[0];
  const double toMedia = double(track.media.timeScale) / loaded.movie->timeScale;
  for (const tvx::Edit& e : track.edits) {
    EXPECT_GE(e.mediaTime, 0) << "no empty edits expected";
    const auto from = std::size_t(e.mediaTime);
    const auto count = std::size_t(std::llround(double(e.duration) * toMedia));
    EXPECT_LE(from + count, media.size()) << "edit past the decoded media";
    if (from + count > media.size()) return out;
    out.insert(out.end(), media.begin() + std::ptrdiff_t(from), media.begin() + std::ptrdiff_t(from + count));
  }
  return out;
}

struct PacketCount {
  std::size_t packets = 0;
  std::uint64_t bytes = 0;
};
PacketCount ProbePackets(const fs::path& file) {
  PacketCount c;
  for (const std::string& size : Probe(file, "packet=size", "a:0")) {
    ++c.packets;
    c.bytes += std::stoull(size);
  }
  return c;
}

// The tags FFmpeg shows, as sorted "key=value" lines.
std::vector<std::string> ProbeTags(const fs::path& file) {
  CommandResult r = Run({"ffprobe", "-v", "error", "-enable_drefs", "1", "-show_entries",
                         "format_tags=title,artist,album,date,genre,track,comment", "-of", "default=nw=1",
                         file.string()});
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class Mp3ImportInteropTest : public FfmpegTest {};

// Each file, as a reference movie and as a self-contained copy: FFmpeg's reading of the MP3
// (packets, bytes, rate, channels, tags) and its sound, sample for sample.
TEST_F(Mp3ImportInteropTest, MoviesHoldTheFramesAndPlayTheEncodedSamples) {
  for (const char* name : {"cbr44-stereo.mp3", "vbr44-xing.mp3", "mpeg2-22k-mono.mp3", "mpeg25-8k.mp3",
                           "id3v24-utf8.mp3", "id3v23-utf16.mp3", "id3v1-only.mp3"}) {
    SCOPED_TRACE(name);
    const fs::path mp3 = dir.CopyFixture(name);
    const PacketCount expected = ProbePackets(mp3);
    const std::vector<std::int16_t> sound = Mp3Pcm(mp3);
    ASSERT_GT(sound.size(), 1000u);
    const std::vector<std::string> tags = ProbeTags(mp3);
    for (const bool selfContained : {false, true}) {
      SCOPED_TRACE(selfContained ? "self-contained" : "reference");
      const fs::path out = dir / (std::string(selfContained ? "sc-" : "ref-") + name + ".mov");
      std::vector<std::string> args = {Tool("cliptweak"), "-q", mp3.string(), "-o", out.string()};
      if (selfContained) args.insert(args.begin() + 2, "-self-contained");
      EXPECT_CLEAN_RUN(interop::Run(args, dir.path()));

      LoadedMovie loaded = LoadMovie(out);
      ASSERT_EQ(loaded.status, noErr);
      ASSERT_EQ(loaded.movie->tracks.size(), 1u);
      const tvx::SampleTable& samples = loaded.movie->tracks[0]->media.samples;
      EXPECT_EQ(samples.SampleCount(), expected.packets);
      EXPECT_EQ(samples.TotalBytes(), expected.bytes);
      EXPECT_EQ(Probe(out, "stream=sample_rate,channels", "a"), Probe(mp3, "stream=sample_rate,channels", "a"));
      EXPECT_EQ(ProbeTags(out), tags);

      // The edit list plays exactly what FFmpeg plays from the MP3 (which trims LAME's delay and
      // padding itself)...
      const std::vector<std::int16_t> edited = EditedPcm(out);
      EXPECT_EQ(edited.size(), sound.size());
      EXPECT_LE(MaxDifference(edited, 0, sound, 0, std::min(edited.size(), sound.size())), 1);
      // ...and FFmpeg's own edit handling starts at the same sample.
      const std::vector<std::int16_t> played = DecodePcm(out);
      ASSERT_GE(played.size(), sound.size());
      EXPECT_LE(MaxDifference(played, 0, sound, 0, sound.size()), 1);
    }
  }
}

// Two MP3s joined into one self-contained movie play one after the other with no gap: one edit
// over the frames of both, the second file's first encoded sample within half a frame of the
// first one's last, in FFmpeg and in GStreamer (which plays only a track's first edits).
TEST_F(Mp3ImportInteropTest, JoinedFilesPlayWithoutAGap) {
  constexpr std::int64_t kFrame = 1152;
  const fs::path a = dir.CopyFixture("vbr44-xing.mp3", "a.mp3");
  const fs::path b = dir.CopyFixture("id3v24-utf8.mp3", "b.mp3");
  EXPECT_CLEAN_RUN(interop::Run({Tool("clipchain"), "-q", "a.mp3", "b.mp3", "-self-contained", "-o", "ab.mov"}, dir.path()));
  const std::vector<std::int16_t> first = Mp3Pcm(a);
  const std::vector<std::int16_t> second = Mp3Pcm(b);
  const std::int64_t seam = std::int64_t(first.size());
  const std::int64_t total = seam + std::int64_t(second.size());
  LoadedMovie loaded = LoadMovie(dir / "ab.mov");
  ASSERT_EQ(loaded.status, noErr);
  EXPECT_EQ(loaded.movie->timeScale, 44100) << "edits end on any sample";
  ASSERT_EQ(loaded.movie->tracks[0]->edits.size(), 1u);

  const std::vector<std::int16_t> got = EditedPcm(dir / "ab.mov");
  EXPECT_EQ(std::int64_t(got.size()), total);
  EXPECT_LE(MaxDifference(got, 0, first, 0, std::size_t(seam - 2 * kFrame)), 1) << "first file";
  const std::int64_t found = FindSound(got, second, std::size_t(2 * kFrame), seam, 2 * kFrame);
  ASSERT_GE(found, 0) << "second file";
  EXPECT_LE(std::abs(found - seam), kFrame / 2);
  EXPECT_LE(MaxDifference(got, std::size_t(found + 2 * kFrame), second, std::size_t(2 * kFrame),
                          std::size_t(std::min<std::int64_t>(std::int64_t(second.size()),
                                                             std::int64_t(got.size()) - found) - 2 * kFrame)),
            1)
      << "second file";
  EXPECT_NEAR(double(DecodePcm(dir / "ab.mov").size()), double(total), double(kFrame)) << "FFmpeg";
  if (HaveTool("gst-launch-1.0")) {
    EXPECT_NEAR(double(GstDecodePcm(dir / "ab.mov").size()), double(total), double(kFrame)) << "GStreamer";
  }
}

// -save-in-place cannot write a movie into an MP3: reported, and the file is left as it was.
TEST_F(Mp3ImportInteropTest, SaveInPlaceLeavesTheMp3Alone) {
  const fs::path mp3 = dir.CopyFixture("id3v24-utf8.mp3", "song.mp3");
  const std::string before = ReadFile(mp3);
  CommandResult r = interop::Run({Tool("cliptweak"), "-q", "song.mp3", "-rate", "2", "-save-in-place"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("UpdateMovieResource"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-2010"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(mp3), before);
}

}  // namespace
}  // namespace interop
