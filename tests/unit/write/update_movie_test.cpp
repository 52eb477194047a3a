// Saving a movie back into its own file: the new movie atom is appended, the old one freed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "box_tree.h"
#include "platform/write/atoms/movie_atom_writer.h"
#include "platform/write/movie_resource_update.h"
#include "storage_helpers.h"
#include "synthetic_movie.h"

using namespace write_test;

namespace {

// Parses only top-level boxes over the whole buffer; a parse failure is reported through EXPECT
// with the parser's error text, and whatever boxes were read are still returned.
std::vector<Box> TopLevel(const std::vector<std::uint8_t>& bytes) {
  std::vector<Box> top;
  std::string error;
  EXPECT_TRUE(ParseBoxes(bytes, 0, bytes.size(), &top, &error)) << error;
  return top;
}

// Builds an atom as a 4-byte big-endian size, which counts the 8-byte header, then the four type
// characters and the body; a 4-byte body gives size 12, so type needs at least four characters.
std::vector<std::uint8_t> Atom(const char* type, std::vector<std::uint8_t> body) {
  std::vector<std::uint8_t> a = {0, 0, 0, 0, std::uint8_t(type[0]), std::uint8_t(type[1]),
                                 std::uint8_t(type[2]), std::uint8_t(type[3])};
  a.insert(a.end(), body.begin(), body.end());
  std::uint32_t n = std::uint32_t(a.size());
  a[0] = std::uint8_t(n >> 24);
  a[1] = std::uint8_t(n >> 16);
  a[2] = std::uint8_t(n >> 8);
  a[3] = std::uint8_t(n);
  return a;
}

}  // namespace

TEST(UpdateMovieResource, AppendsTheNewMovieAndFreesTheOld) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> trailer;  // atoms after the movie atom
  };
  // The second case puts a 12-byte skip atom after the movie atom, so the new atom must land after
  // it and leave it intact.
  const Case cases[] = {
      {"movie atom last", {}},
      {"atoms after the movie atom", Atom("skip", {1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::string path = folder.CopyFixture("a.mov", "a.mov");
    std::vector<std::uint8_t> original = ReadFile(path);
    original.insert(original.end(), c.trailer.begin(), c.trailer.end());
    WriteFile(path, original);
    std::vector<Box> before = TopLevel(original);
    const Box* oldMoov = nullptr;
    // The last moov atom found is kept; the pointer stays valid because before is not changed
    // afterwards.
    for (const Box& b : before)
      if (b.type == "moov") oldMoov = &b;
    ASSERT_NE(oldMoov, nullptr);

    SInt16 ref = 0;
    // The file is opened read-write and ref receives its file reference number, which is what
    // UpdateMovieResource writes through.
    Movie movie = LoadMovie(path, fsRdWrPerm, &ref);
    ASSERT_NE(movie, nullptr);
    // Changing the rate gives the reloaded movie a value that only the new atom can hold.
    movie->preferredRate = 2 * fixed1;
    ASSERT_EQ(UpdateMovieResource(movie, ref, 0, nullptr), noErr);
    EXPECT_EQ(CloseMovieFile(ref), noErr);

    std::vector<std::uint8_t> after = ReadFile(path);
    // Everything before the append is unchanged but the old atom's type.
    ASSERT_GT(after.size(), original.size());
    std::vector<std::uint8_t> head(after.begin(), after.begin() + long(original.size()));
    // The expected copy is patched only at offset+4, the type field, so the old atom keeps its
    // size and still spans the same bytes; copy_n takes the four letters without the terminator.
    std::copy_n("free", 4, original.begin() + long(oldMoov->offset) + 4);
    EXPECT_EQ(head, original);
    std::vector<Box> top = TopLevel(after);
    // Exactly one box is added, the new moov, starting at the old end of file, so any trailer
    // stays in front of it.
    ASSERT_EQ(top.size(), before.size() + 1);
    EXPECT_EQ(top.back().type, "moov");
    EXPECT_EQ(top.back().offset, original.size());

    Movie reloaded = LoadMovie(path);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->preferredRate, 2 * fixed1);
    EXPECT_EQ(reloaded->tracks.size(), movie->tracks.size());
    // The frame check needs FFmpeg and expects 20 video frames from the fixture.
    if (HaveFFmpeg()) {
      EXPECT_EQ(VideoFrameHashes(path).size(), 20u);
    }
  }
}

// A read-only reference gives wrPermErr and a closed one rfNumErr; a movie with no movie atom of
// its own, or a null movie, gives invalidMovie, which GetMoviesError then also reports, and the
// file must be byte for byte unchanged.
TEST(UpdateMovieResource, RefusesWhatItCannotWrite) {
  TempFolder folder;
  std::string path = folder.CopyFixture("a.mov", "a.mov");
  std::vector<std::uint8_t> before = ReadFile(path);
  SInt16 readOnly = 0;
  Movie movie = LoadMovie(path, fsRdPerm, &readOnly);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(UpdateMovieResource(movie, readOnly, 0, nullptr), wrPermErr);
  EXPECT_EQ(CloseMovieFile(readOnly), noErr);
  EXPECT_EQ(UpdateMovieResource(movie, readOnly, 0, nullptr), rfNumErr);  // closed

  // A movie whose file holds no movie atom of its own, as an imported file.
  SInt16 writable = 0;
  Movie imported = LoadMovie(path, fsRdWrPerm, &writable);
  ASSERT_NE(imported, nullptr);
  imported->originHasMovieAtom = false;
  EXPECT_EQ(UpdateMovieResource(imported, writable, 0, nullptr), invalidMovie);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  EXPECT_EQ(UpdateMovieResource(nullptr, writable, 0, nullptr), invalidMovie);
  EXPECT_EQ(CloseMovieFile(writable), noErr);
  EXPECT_EQ(ReadFile(path), before);
}

// Fragments ('moof') and their index ('mfra') would go on describing samples beside the new
// movie atom: such a file is refused and left as it was.
TEST(UpdateMovieResource, RefusesFragmentedFiles) {
  for (const char* type : {"moof", "mfra"}) {
    SCOPED_TRACE(type);
    TempFolder folder;
    std::string path = folder.CopyFixture("a.mov", "a.mov");
    std::vector<std::uint8_t> before = ReadFile(path);
    // The body is the 8-byte header of an empty mfhd child, so the appended atom is 16 bytes and
    // well formed.
    std::vector<std::uint8_t> trailer = Atom(type, {0, 0, 0, 8, 'm', 'f', 'h', 'd'});
    before.insert(before.end(), trailer.begin(), trailer.end());
    WriteFile(path, before);
    SInt16 ref = 0;
    Movie movie = LoadMovie(path, fsRdWrPerm, &ref);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(UpdateMovieResource(movie, ref, 0, nullptr), featureUnsupported);
    EXPECT_EQ(CloseMovieFile(ref), noErr);
    // before already includes the appended atom, so equality shows the refusal wrote nothing.
    EXPECT_EQ(ReadFile(path), before);
  }
}

// A 64-bit movie atom header stays valid as 'free'; media running to the end of the file get
// their size before anything is appended behind them.
TEST(UpdateMovieInFile, KeepsWideHeadersAndClosesOpenEndedAtoms) {
  TempFolder folder;
  auto model = NewMovie();
  AddSoundTrack(*model, folder.path() + "/m.mov");
  // With this flag set the update treats the file as having a movie atom to free.
  model->originHasMovieAtom = true;
  std::vector<std::uint8_t> moov;
  ASSERT_EQ(tvx::BuildMovieAtom(
                *model, {folder.path() + "/m.mov", false, tvx::FileFlavour::kQuickTime}, &moov),
            noErr);
  // ftyp, moov with a 64-bit size, mdat with size 0.
  std::vector<std::uint8_t> file = Atom("ftyp", {'q', 't', ' ', ' ', 0, 0, 0, 0});
  // moov.size() includes its 8-byte header; the body plus a 16-byte wide header is moov.size() +
  // 8.
  std::uint64_t wideSize = moov.size() + 8;
  // A size field of 1 means a 64-bit size follows the type.
  std::vector<std::uint8_t> wide = {0, 0, 0, 1, 'm', 'o', 'o', 'v'};
  for (int i = 7; i >= 0; --i) wide.push_back(std::uint8_t(wideSize >> (8 * i)));
  wide.insert(wide.end(), moov.begin() + 8, moov.end());
  std::size_t moovAt = file.size();
  file.insert(file.end(), wide.begin(), wide.end());
  std::size_t mdatAt = file.size();
  // A size of 0 means the atom runs to the end of the file; with 7 payload bytes it is 15 bytes
  // long.
  std::vector<std::uint8_t> mdat = {0, 0, 0, 0, 'm', 'd', 'a', 't', 9, 9, 9, 9, 9, 9, 9};
  file.insert(file.end(), mdat.begin(), mdat.end());
  std::string path = folder.path() + "/m.mov";
  WriteFile(path, file);

  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The test closes fd itself once the update returns.
  EXPECT_EQ(tvx::UpdateMovieInFile(tvx::RealFileSystem(), *model, path, *tvx::BorrowDescriptor(fd)),
            noErr);
  ::close(fd);
  std::vector<std::uint8_t> after = ReadFile(path);
  EXPECT_EQ(std::string(after.begin() + long(moovAt) + 4, after.begin() + long(moovAt) + 8), "free");
  // The size field stays 1 and the 64-bit size stays unchanged, so the free atom spans the same
  // bytes as the old moov.
  EXPECT_EQ(U32(after, moovAt), 1u);
  EXPECT_EQ(U64(after, moovAt + 8), wideSize);
  // The open-ended mdat now carries its real size, 15, written before the new atom was appended
  // behind it.
  EXPECT_EQ(U32(after, mdatAt), mdat.size());
  EXPECT_EQ(std::string(after.begin() + long(file.size()) + 4, after.begin() + long(file.size()) + 8), "moov");
  // The appended moov runs to the end of the file, and the model records where it now starts.
  EXPECT_EQ(U32(after, file.size()), after.size() - file.size());
  EXPECT_EQ(model->originMoovOffset, file.size());

  // A truncated atom: appending would land inside it, so nothing is written.
  std::vector<std::uint8_t> cut(after.begin(), after.end() - 1);
  WriteFile(path, cut);
  fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The update refuses with badPublicMovieAtom, and the file is left exactly as cut.
  EXPECT_EQ(tvx::UpdateMovieInFile(tvx::RealFileSystem(), *model, path, *tvx::BorrowDescriptor(fd)),
            badPublicMovieAtom);
  ::close(fd);
  EXPECT_EQ(ReadFile(path), cut);
}
