// Every movie of the fixtures through the movie atom writer and back: the movie atom written for
// a movie, put into the movie's file in place of its own, reads as the same movie, and writing
// that again gives the same bytes, atom by atom.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "box_tree.h"
#include "platform/io/memory_file_system.h"
#include "platform/read/movie_file_reader.h"
#include "platform/write/atoms/movie_atom_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

/// The offset of the first top-level 'moov', or npos.
std::size_t MovieAtomAt(const Bytes& file) {
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    std::uint64_t size = write_test::U32(file, at);
    if (size == 1 && at + 16 <= file.size()) size = write_test::U64(file, at + 8);
    if (size == 0) size = file.size() - at;
    if (std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8) == "moov") return at;
    if (size < 8 || size > file.size() - at) break;
    at += std::size_t(size);
  }
  return std::string::npos;
}

std::unique_ptr<tvx::Movie> Read(tvx::FileSystem& fs, const std::string& path, OSErr* status) {
  std::unique_ptr<tvx::File> file;
  std::unique_ptr<tvx::Movie> movie;
  *status = fs.OpenForRead(path, &file);
  if (*status == noErr) *status = tvx::ReadMovieFile(fs, *file, path, true, &movie);
  return movie;
}

/// A time the file left zero gets the time of writing; any other stays.
void ExpectSameTime(std::uint64_t read, std::uint64_t again, const char* what) {
  if (read != 0) {
    EXPECT_EQ(read, again) << what;
  }
}

/// The same items of each type, in the same order (the order between types is the writer's).
void ExpectSameUserData(const tvx::UserData& a, const tvx::UserData& b) {
  auto byType = [](const tvx::UserData& ud) {
    std::vector<tvx::UserDataItem> items = ud.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const tvx::UserDataItem& x, const tvx::UserDataItem& y) { return x.type < y.type; });
    return items;
  };
  const std::vector<tvx::UserDataItem> x = byType(a), y = byType(b);
  ASSERT_EQ(x.size(), y.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(x[i].type, y[i].type) << "item " << i;
    EXPECT_EQ(x[i].data, y[i].data) << "item " << i;
  }
}

void ExpectSameSamples(const tvx::SampleTable& a, const tvx::SampleTable& b) {
  ASSERT_EQ(a.SampleCount(), b.SampleCount());
  EXPECT_EQ(a.Duration(), b.Duration());
  for (std::uint32_t s = 0; s < a.SampleCount(); ++s) {
    SCOPED_TRACE("sample " + std::to_string(s));
    ASSERT_EQ(a.SampleOffset(s), b.SampleOffset(s));
    ASSERT_EQ(a.SampleSize(s), b.SampleSize(s));
    ASSERT_EQ(a.SampleDuration(s), b.SampleDuration(s));
    ASSERT_EQ(a.CompositionOffset(s), b.CompositionOffset(s));
    ASSERT_EQ(a.IsSync(s), b.IsSync(s));
    ASSERT_EQ(a.DescriptionIndex(s), b.DescriptionIndex(s));
  }
}

std::size_t IndexOf(const tvx::Movie& movie, const tvx::Track* track) {
  for (std::size_t i = 0; i < movie.tracks.size(); ++i)
    if (movie.tracks[i].get() == track) return i;
  return movie.tracks.size();
}

void ExpectSameTrack(const tvx::Movie& movieA, const tvx::Track& a, const tvx::Movie& movieB,
                     const tvx::Track& b) {
  EXPECT_EQ(a.flags, b.flags);
  ExpectSameTime(a.creationTime, b.creationTime, "creation time");
  ExpectSameTime(a.modificationTime, b.modificationTime, "modification time");
  EXPECT_EQ(a.layer, b.layer);
  EXPECT_EQ(a.alternateGroup, b.alternateGroup);
  EXPECT_EQ(a.volume, b.volume);
  EXPECT_EQ(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix), 0);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  ASSERT_EQ(a.edits.size(), b.edits.size());
  for (std::size_t i = 0; i < a.edits.size(); ++i) {
    EXPECT_EQ(a.edits[i].duration, b.edits[i].duration) << "edit " << i;
    EXPECT_EQ(a.edits[i].mediaTime, b.edits[i].mediaTime) << "edit " << i;
    EXPECT_EQ(a.edits[i].rate, b.edits[i].rate) << "edit " << i;
  }
  ASSERT_EQ(a.references.size(), b.references.size());
  for (std::size_t i = 0; i < a.references.size(); ++i) {
    EXPECT_EQ(a.references[i].type, b.references[i].type);
    ASSERT_EQ(a.references[i].tracks.size(), b.references[i].tracks.size());
    for (std::size_t k = 0; k < a.references[i].tracks.size(); ++k)
      EXPECT_EQ(IndexOf(movieA, a.references[i].tracks[k]), IndexOf(movieB, b.references[i].tracks[k]));
  }
  ExpectSameUserData(a.userData, b.userData);
  EXPECT_EQ(a.extraAtoms, b.extraAtoms);

  const tvx::Media& ma = a.media;
  const tvx::Media& mb = b.media;
  EXPECT_EQ(ma.timeScale, mb.timeScale);
  ExpectSameTime(ma.creationTime, mb.creationTime, "media creation time");
  ExpectSameTime(ma.modificationTime, mb.modificationTime, "media modification time");
  EXPECT_EQ(ma.language, mb.language);
  EXPECT_EQ(ma.quality, mb.quality);
  EXPECT_EQ(ma.handlerType, mb.handlerType);
  EXPECT_EQ(ma.handlerName, mb.handlerName);
  EXPECT_EQ(ma.mediaInfoHeader, mb.mediaInfoHeader);
  EXPECT_TRUE(ma.descriptions == mb.descriptions);
  ASSERT_EQ(ma.dataRefs.size(), mb.dataRefs.size());
  for (std::size_t i = 0; i < ma.dataRefs.size(); ++i) {
    EXPECT_EQ(ma.dataRefs[i].kind, mb.dataRefs[i].kind) << "data reference " << i;
    // A self reference is written in the file's own flavour ('alis' or 'url ').
    if (ma.dataRefs[i].kind != tvx::DataRef::Kind::Self) {
      EXPECT_EQ(ma.dataRefs[i].type, mb.dataRefs[i].type) << "data reference " << i;
    }
    EXPECT_EQ(ma.dataRefs[i].resolvedPath, mb.dataRefs[i].resolvedPath) << "data reference " << i;
  }
  ExpectSameSamples(ma.samples, mb.samples);
}

void ExpectSameMovie(const tvx::Movie& a, const tvx::Movie& b) {
  EXPECT_EQ(a.timeScale, b.timeScale);
  EXPECT_EQ(a.Duration(), b.Duration());
  ExpectSameTime(a.creationTime, b.creationTime, "creation time");
  // The movie's modification time is the time of writing.
  EXPECT_EQ(a.preferredRate, b.preferredRate);
  EXPECT_EQ(a.preferredVolume, b.preferredVolume);
  EXPECT_EQ(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix), 0);
  EXPECT_EQ(a.previewTime, b.previewTime);
  EXPECT_EQ(a.previewDuration, b.previewDuration);
  EXPECT_EQ(a.posterTime, b.posterTime);
  EXPECT_EQ(a.selectionTime, b.selectionTime);
  EXPECT_EQ(a.selectionDuration, b.selectionDuration);
  EXPECT_EQ(a.currentTime, b.currentTime);
  ExpectSameUserData(a.userData, b.userData);
  ASSERT_EQ(a.tracks.size(), b.tracks.size());
  for (std::size_t t = 0; t < a.tracks.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t + 1));
    ExpectSameTrack(a, *a.tracks[t], b, *b.tracks[t]);
  }
}

/// Every atom of two trees, in order: the same types and sizes.
void ExpectSameAtoms(const std::vector<write_test::Box>& a, const std::vector<write_test::Box>& b,
                     const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string path = where + "/" + a[i].type;
    EXPECT_EQ(a[i].type, b[i].type) << path;
    EXPECT_EQ(a[i].size, b[i].size) << path;
    ExpectSameAtoms(a[i].children, b[i].children, path);
  }
}

/// The writer stamps the movie with the time of writing: a fixed time makes two writes the same
/// byte for byte, even across the turn of a second.
class FixedWritingTime {
 public:
  FixedWritingTime() {
    if (const char* old = std::getenv(kName)) old_ = old;
    ::setenv(kName, "1700000000", 1);
  }
  ~FixedWritingTime() {
    if (old_.empty())
      ::unsetenv(kName);
    else
      ::setenv(kName, old_.c_str(), 1);
  }

 private:
  static constexpr const char* kName = "SOURCE_DATE_EPOCH";
  std::string old_;
};

std::vector<std::string> MovieFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TALVENIX_FIXTURES)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".mov" || ext == ".mp4" || ext == ".m4a") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RoundTrip, EveryFixtureReadsBackAsTheSameMovie) {
  const FixedWritingTime fixedTime;
  const std::vector<std::string> fixtures = MovieFixtures();
  ASSERT_GE(fixtures.size(), 10u);
  for (const std::string& name : fixtures) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TALVENIX_FIXTURES) + "/" + name;
    tvx::MemoryFileSystem fs;
    ASSERT_TRUE(fs.Load(path));
    OSErr status = noErr;
    std::unique_ptr<tvx::Movie> original = Read(fs, path, &status);
    ASSERT_EQ(status, noErr);

    // The new atom goes at the end of the file, and the old one becomes free space: every
    // sample stays where it was.
    Bytes file = *fs.Bytes(path);
    const std::size_t oldAt = MovieAtomAt(file);
    ASSERT_NE(oldAt, std::string::npos);
    tvx::MovieAtomOptions options;
    options.outputPath = path;
    Bytes written;
    ASSERT_EQ(tvx::BuildMovieAtom(*original, options, &written), noErr);
    std::copy_n("free", 4, file.begin() + long(oldAt) + 4);
    const std::size_t newAt = file.size();
    file.insert(file.end(), written.begin(), written.end());
    fs.Put(path, file);

    std::unique_ptr<tvx::Movie> again = Read(fs, path, &status);
    ASSERT_EQ(status, noErr);
    EXPECT_EQ(again->originMoovOffset, newAt);
    EXPECT_EQ(again->originMoovSize, written.size());
    ExpectSameMovie(*original, *again);

    // Written again, the atom is the same, byte for byte and atom for atom.
    Bytes rewritten;
    ASSERT_EQ(tvx::BuildMovieAtom(*again, options, &rewritten), noErr);
    std::vector<write_test::Box> first, second;
    std::string error;
    ASSERT_TRUE(write_test::ParseBoxes(written, 0, written.size(), &first, &error)) << error;
    ASSERT_TRUE(write_test::ParseBoxes(rewritten, 0, rewritten.size(), &second, &error)) << error;
    ExpectSameAtoms(first, second, "");
    EXPECT_TRUE(written == rewritten);
  }
}

}  // namespace
