// Real movies made by FFmpeg: what we read agrees with ffprobe, fragmented files read as one
// movie, and any cut of a movie gives a status, never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "movie_loader.h"

using namespace readtest;

namespace {

// Fixtures compared with ffprobe. The test asserts that each of them loads with noErr, so any file
// added here must be one the reader fully accepts.
const char* const kFixtures[] = {"a.mov", "a.mp4", "h264.mov", "tags.m4a", "chapters.mov",
                                 "chapters.mp4", "two-sound.mov"};

// Fixture paths are the TALVENIX_FIXTURES string with "/" and the name appended.
std::string Fixture(const std::string& name) { return std::string(TALVENIX_FIXTURES) + "/" + name; }

// Runs the command through the shell and collects its standard output in 4096-byte chunks until
// fread returns 0. The exit status is discarded, and if popen fails the result is an empty string.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// Any output from `command -v` counts as ffmpeg being present. Its stderr goes to /dev/null, so a
// missing tool yields empty output and the tests skip.
bool HaveFfmpeg() { return !RunCommand("command -v ffmpeg ffprobe 2>/dev/null").empty(); }

// Reads with fgetc one byte at a time. A file that cannot be opened yields empty Bytes, which the
// cut test rejects with ASSERT_FALSE.
Bytes ReadWhole(const std::string& path) {
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(std::uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

// Offset of the top-level 'moov' (32-bit sizes, as FFmpeg writes small files).
std::size_t MovieAtomOffset(const Bytes& file) {
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    // Big-endian 32-bit size: header bytes 00 00 00 20 give 32, so the next atom header is checked
    // 32 bytes further on.
    std::uint32_t size = std::uint32_t(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    if (std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8) == "moov") return at;
    // Sizes below the 8-byte header (0, 1 or junk) stop the walk, so `at` always moves forward and
    // the loop ends. Such a file reports SIZE_MAX as if it had no 'moov'.
    if (size < 8) break;
    at += size;
  }
  return SIZE_MAX;
}

// A successful read must leave tables that agree with each other.
void ExpectSound(const Loaded& l, const std::string& what) {
  // A read that fails with anything but couldNotResolveDataRef must not hand back a movie. Both
  // noErr and couldNotResolveDataRef count as reads that produced one.
  if (l.status != noErr && l.status != couldNotResolveDataRef) {
    EXPECT_EQ(l.movie, nullptr) << what;
    return;
  }
  // ASSERT here returns only from this helper, so a cut loop in the caller goes on to its next
  // size.
  ASSERT_NE(l.movie, nullptr) << what;
  // Each track's sample table is checked against the number of sample descriptions in that same
  // track.
  for (const auto& t : l.movie->tracks)
    EXPECT_TRUE(t->media.samples.DescriptionsFit(std::uint32_t(t->media.descriptions.size()))) << what;
}

}  // namespace

TEST(RealMovies, SampleCountsAndTimeScalesAgreeWithFfprobe) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe not installed";
  for (const char* name : kFixtures) {
    Loaded l = LoadPath(Fixture(name));
    ASSERT_EQ(l.status, noErr) << name;
    // With csv=p=0, each stream prints one line such as "1/44100,431": the text between '/' and
    // ',' is the time scale and the text after ',' is the frame count. Streams are matched to
    // tracks by position, so both lists must be in the same order.
    std::istringstream probe(RunCommand("ffprobe -v error -show_entries stream=nb_frames,time_base "
                                 "-of csv=p=0 '" + Fixture(name) + "'"));
    std::string line;
    std::size_t index = 0;
    while (std::getline(probe, line)) {
      // Checked before indexing so that extra ffprobe streams fail the test instead of reading
      // past the track list.
      ASSERT_LT(index, l.movie->tracks.size()) << name;
      const tvx::Media& media = l.movie->tracks[index++]->media;
      std::string scale = line.substr(line.find('/') + 1, line.find(',') - line.find('/') - 1);
      EXPECT_EQ(std::to_string(media.timeScale), scale) << name << " " << line;
      EXPECT_EQ(std::to_string(media.samples.SampleCount()), line.substr(line.find(',') + 1)) << name;
    }
    // Fails if the movie has more tracks than ffprobe reported streams.
    EXPECT_EQ(index, l.movie->tracks.size()) << name;
  }
}

TEST(RealMovies, FragmentedFileReadsAsOneMovie) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempFolder folder;
  for (const char* name : {"a.mp4", "h264.mov"}) {
    // One output path serves every fixture; -y lets ffmpeg overwrite the previous run's file.
    const std::string out = folder.path() + "/frag.mp4";
    RunCommand("ffmpeg -v error -y -i '" + Fixture(name) + "' -c copy -movflags frag_keyframe+empty_moov '" +
        out + "'");
    // The plain file's status is not checked here. The ffprobe test asserts that each fixture
    // loads with noErr.
    Loaded plain = LoadPath(Fixture(name));
    Loaded fragmented = LoadPath(out);
    ASSERT_EQ(fragmented.status, noErr) << name;
    ASSERT_EQ(fragmented.movie->tracks.size(), plain.movie->tracks.size()) << name;
    for (std::size_t i = 0; i < plain.movie->tracks.size(); ++i) {
      const tvx::SampleTable& a = plain.movie->tracks[i]->media.samples;
      const tvx::SampleTable& b = fragmented.movie->tracks[i]->media.samples;
      ASSERT_EQ(b.SampleCount(), a.SampleCount()) << name << " track " << i;
      EXPECT_EQ(b.TotalBytes(), a.TotalBytes()) << name;
      // Durations differ: FFmpeg folds the start offset into the first fragmented sample.
      for (std::uint32_t s = 0; s < a.SampleCount(); ++s) {
        EXPECT_EQ(b.SampleSize(s), a.SampleSize(s));
        EXPECT_EQ(b.IsSync(s), a.IsSync(s));
        // Offsets are compared relative to sample 0, so a constant shift between the two files is
        // accepted while every per-sample difference must match.
        EXPECT_EQ(b.CompositionOffset(s) - b.CompositionOffset(0),
                  a.CompositionOffset(s) - a.CompositionOffset(0));
      }
      // The samples' bytes are the same in both files.
      const Bytes fa = ReadWhole(Fixture(name)), fb = ReadWhole(out);
      // Every seventh sample (0, 7, 14, …) is compared byte for byte at its own offset in each
      // file.
      for (std::uint32_t s = 0; s < a.SampleCount(); s += 7)
        EXPECT_TRUE(std::equal(fa.begin() + long(a.SampleOffset(s)),
                               fa.begin() + long(a.SampleOffset(s) + a.SampleSize(s)),
                               fb.begin() + long(b.SampleOffset(s))))
            << name << " sample " << s;
      EXPECT_GT(fragmented.movie->tracks[i]->Duration(), 0);
    }
  }
}

TEST(RealMovies, EveryCutOfTheFileGivesAStatus) {
  TempFolder folder;
  // small.mov is not one of kFixtures; it only needs to exist in the fixture folder.
  for (const char* name : {"small.mov", "a.mp4"}) {
    const Bytes file = ReadWhole(Fixture(name));
    ASSERT_FALSE(file.empty()) << name;
    const std::string path = folder.Write(name, file);
    // Opened read-write so that ftruncate can shorten the same file in place for each cut.
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The post-decrement test visits file.size()-1 down to 0: a 3-byte file is read at lengths 2,
    // 1 and 0. The whole file is never read here.
    for (std::size_t size = file.size(); size-- > 0;) {
      ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
      Loaded l;
      // The same descriptor is handed to the reader on every pass, so it stays open across all
      // cuts.
      l.status = tvx::ReadMovieFile(tvx::RealFileSystem(), *tvx::BorrowDescriptor(fd), path, true,
                                    &l.movie);
      ExpectSound(l, std::string(name) + " cut at " + std::to_string(size));
    }
    ::close(fd);
  }
}

TEST(RealMovies, EveryCutOfTheMovieAtomGivesAStatus) {
  // The movie atom cut short with its size patched to match: every atom inside gets cut.
  TempFolder folder;
  for (const char* name : {"h264.mov", "chapters.mp4"}) {
    const Bytes file = ReadWhole(Fixture(name));
    const std::size_t at = MovieAtomOffset(file);
    ASSERT_NE(at, SIZE_MAX) << name;
    // Read big-endian from the atom's header, just as MovieAtomOffset does.
    const std::size_t moovSize = std::size_t(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    const std::string path = folder.Write(name, file);
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    int statuses = 0;
    // Lengths run from moovSize-1 down to 9. The 8-byte header always stays and only the contents
    // are cut.
    for (std::size_t size = moovSize; size-- > 8;) {
      // Everything after the cut is dropped as well, so the shortened movie atom ends the file.
      ASSERT_EQ(::ftruncate(fd, off_t(at + size)), 0);
      const Bytes sizeField = U32(size);
      // The declared size is overwritten with the new length, so the atom itself looks whole while
      // whatever child it now ends inside is cut short.
      ASSERT_EQ(::pwrite(fd, sizeField.data(), 4, off_t(at)), 4);
      Loaded l;
      l.status = tvx::ReadMovieFile(tvx::RealFileSystem(), *tvx::BorrowDescriptor(fd), path, true,
                                    &l.movie);
      ExpectSound(l, std::string(name) + " movie atom cut at " + std::to_string(size));
      // Counts the cuts reported with some status other than noErr.
      statuses += l.status != noErr;
    }
    ::close(fd);
    // At least one cut must be reported as an error, so the loop proves the reader notices damage
    // and does not accept every cut.
    EXPECT_GT(statuses, 0);
  }
}
