// The file calls of the API: opening, reading and closing movie files, catalog information, the
// Desktop folder and paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "movie_loader.h"
#include "platform/Movies.h"
#include "platform/api/open_files.h"

using namespace readtest;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // Records any existing value before overwriting it. setenv is called with overwrite = 1, so the
  // new value always replaces the old one.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copies the old value into a std::string before setenv runs, because the pointer getenv
    // returned may no longer be valid after the variable changes.
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the old value, or removes the variable if it was not set before, so later tests see
  // the environment they started with.
  ~ScopedEnv() { hadOld_ ? (void)::setenv(name_, old_.c_str(), 1) : (void)::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object. The string literals used here
  // do.
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace

// Each open failure must set the same status in three places: the return value, GetMoviesError,
// and the reference number, which is reset to 0.
TEST(MovieFilesApi, OpenStatusesFollowErrno) {
  TempFolder folder;
  const std::string file = folder.Write("m.mov", Text("x"));
  const std::string locked = folder.Write("locked.mov", Text("x"));
  ::chmod(locked.c_str(), 0);
  struct Case {
    const char* what;
    std::string path;
    OSErr status;
  } cases[] = {
      {"missing", folder.path() + "/missing.mov", fnfErr},
      {"under a file", file + "/inside.mov", fnfErr},
      {"a folder", folder.path(), notAFileErr},
      {"unset", "", fnfErr},
      {"a file", file, noErr},
  };
  for (const Case& c : cases) {
    FSSpec spec{c.path};
    // The reference starts at -5, so the test can see that a failure writes 0 and a success writes
    // a positive number.
    SInt16 ref = -5;
    EXPECT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), c.status) << c.what;
    EXPECT_EQ(GetMoviesError(), c.status) << c.what;
    if (c.status == noErr) {
      EXPECT_GT(ref, 0);
      EXPECT_EQ(CloseMovieFile(ref), noErr);
      // After its first close the reference number is unknown, so closing it again fails with
      // rfNumErr.
      EXPECT_EQ(CloseMovieFile(ref), rfNumErr);  // closed already
    } else {
      EXPECT_EQ(ref, 0) << c.what;
    }
  }
  // The superuser ignores permission bits, so this case would open successfully when the tests run
  // as root.
  if (::geteuid() != 0) {  // root reads anything
    FSSpec spec{locked};
    SInt16 ref = 0;
    EXPECT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), permErr);
  }
  // A null spec and a null reference are reported as fnfErr rather than being dereferenced.
  EXPECT_EQ(OpenMovieFile(nullptr, nullptr, fsRdPerm), fnfErr);
}

TEST(MovieFilesApi, NewMovieFromFileReadsAnOpenFile) {
  TempFolder folder;
  // A movie followed by media data, so the track's samples lie inside the file.
  const std::string path = folder.Write("m.mov", QuickTimeFileWithMedia({Moov({Mvhd(), VideoTrak(1, DefaultStbl())})}));
  FSSpec spec{path};
  SInt16 ref = 0, resId = 0;
  // The file is opened read-write, so the record found by LookupMovieFile is marked writable and
  // keeps the path it was opened with.
  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdWrPerm), noErr);
  ASSERT_NE(tvx::LookupMovieFile(ref), nullptr);
  EXPECT_TRUE(tvx::LookupMovieFile(ref)->writable);
  EXPECT_EQ(tvx::LookupMovieFile(ref)->path, path);
  Movie movie = nullptr;
  EXPECT_EQ(NewMovieFromFile(&movie, ref, &resId, nullptr, 0, nullptr), noErr);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(movie->tracks.size(), 1u);
  EXPECT_EQ(movie->originPath, path);
  EXPECT_EQ(CloseMovieFile(ref), noErr);
  // Closing the file leaves the movie intact: the tracks it read do not depend on the open file
  // record.
  EXPECT_EQ(movie->tracks.size(), 1u);  // the movie outlives its file

  // A file that was never opened, and one with no movie in it.
  movie = reinterpret_cast<Movie>(1);
  // ref was closed above. The movie is preset to 1 so the test can see that the failure writes
  // nullptr to it.
  EXPECT_EQ(NewMovieFromFile(&movie, ref, &resId, nullptr, 0, nullptr), rfNumErr);
  EXPECT_EQ(movie, nullptr);
  EXPECT_EQ(GetMoviesError(), rfNumErr);
  // The file starts with an ID3 header followed by zeros, with no movie atom. It is opened
  // read-only, so its record is not writable.
  spec.path = folder.Write("song.mp3", Cat({Text("ID3"), Zeros(100)}));
  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  EXPECT_FALSE(tvx::LookupMovieFile(ref)->writable);
  EXPECT_EQ(NewMovieFromFile(&movie, ref, &resId, nullptr, 0, nullptr), noMovieFound);
  EXPECT_EQ(movie, nullptr);
  EXPECT_EQ(CloseMovieFile(ref), noErr);
}

TEST(MovieFilesApi, NewMovieAndImportWithoutAnImporter) {
  // A new empty movie gets a time scale of 600, no tracks, no origin movie atom, and a matrix with
  // fixed1 at [0][0].
  Movie movie = NewMovie(0);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->timeScale, 600);
  EXPECT_TRUE(movie->tracks.empty());
  EXPECT_FALSE(movie->originHasMovieAtom);
  EXPECT_EQ(movie->matrix.matrix[0][0], fixed1);
  FSSpec spec{"/tmp/song.mp3"};
  // used and added start as non-zero values so the test can check that the failed call clears
  // both.
  Track used = reinterpret_cast<Track>(1);
  TimeValue added = 5;
  // With no importer component the call returns paramErr, clears both outputs, and adds no track
  // to the movie.
  EXPECT_EQ(MovieImportFile(nullptr, &spec, movie, nullptr, &used, 0, &added, 0, nullptr),
            paramErr);
  EXPECT_EQ(used, nullptr);
  EXPECT_EQ(added, 0);
  EXPECT_TRUE(movie->tracks.empty());
}

TEST(MovieFilesApi, CatalogInfoFillsTheSpec) {
  TempFolder folder;
  // "clip é.mov" is 11 bytes in UTF-8 but 10 UTF-16 units. The length of 10 and U+00E9 at index 5
  // show the name was converted to UTF-16.
  const std::string path = folder.Write("clip é.mov", Text("12345"));
  FSRef ref{path}, parent;
  FSSpec spec;
  FSCatalogInfo info{};
  HFSUniStr255 name{};
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, &info, &name, &spec, &parent), noErr);
  EXPECT_EQ(spec.path, path);
  EXPECT_EQ(parent.path, folder.path());
  EXPECT_EQ(info.dataLogicalSize, 5u);
  ASSERT_EQ(name.length, 10);
  EXPECT_EQ(name.unicode[5], 0xE9);
  // A default-constructed FSRef has an empty path and fails like a missing file.
  FSRef missing{folder.path() + "/none.mov"}, unset;
  EXPECT_EQ(FSGetCatalogInfo(&missing, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), fnfErr);
  EXPECT_EQ(FSGetCatalogInfo(&unset, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), fnfErr);
}

TEST(MovieFilesApi, DesktopFolderFromUserDirsOrHome) {
  TempFolder home;
  // HOME and XDG_CONFIG_HOME both point into the temporary folder, so user-dirs.dirs is looked up
  // in home/config and each case controls its contents.
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv configEnv("XDG_CONFIG_HOME", home.path() + "/config");
  struct Case {
    const char* what;
    // The Desktop folder must come from XDG_DESKTOP_DIR when its value is "$HOME/..." or an
    // absolute path. With no file, or with a relative value, it falls back to $HOME/Desktop.
    std::string userDirs;  // empty: no file
    std::string expected;
  } cases[] = {
      {"no user-dirs file", "", home.path() + "/Desktop"},
      {"$HOME form", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", home.path() + "/Bureau"},
      {"absolute form", "XDG_DESKTOP_DIR=\"" + home.path() + "/abs/Desk\"\n", home.path() + "/abs/Desk"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", home.path()},
      {"relative is ignored", "XDG_DESKTOP_DIR=\"Desk\"\n", home.path() + "/Desktop"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file. If the file is missing, remove returns false without
    // throwing.
    std::filesystem::remove(home.path() + "/config/user-dirs.dirs");
    if (!c.userDirs.empty()) home.Write("config/user-dirs.dirs", Text(c.userDirs));
    FSRef ref;
    EXPECT_EQ(FSFindFolder(kUserDomain, kDesktopFolderType, kDontCreateFolder, &ref),
              c.expected == home.path() ? noErr : fnfErr)
        << c.what;
    // kCreateFolder creates the folder if it is missing and then reports noErr.
    EXPECT_EQ(FSFindFolder(kUserDomain, kDesktopFolderType, kCreateFolder, &ref), noErr) << c.what;
    EXPECT_EQ(ref.path, c.expected) << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.what;
    // Removes the created folder so the next case starts without it. Home itself is kept, because
    // it is the temporary folder.
    if (c.expected != home.path()) std::filesystem::remove_all(c.expected);
  }
}

TEST(MovieFilesApi, MakePathNeedsRoomForTheTerminator) {
  FSRef ref{"/tmp/abc"};  // 8 bytes and the zero
  UInt8 buffer[16];
  // A buffer of 8 bytes has no room for the terminating zero.
  EXPECT_EQ(FSRefMakePath(&ref, buffer, 8), pathTooLongErr);
  EXPECT_EQ(FSRefMakePath(&ref, buffer, 9), noErr);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/tmp/abc");
  FSRef unset;
  // An unset reference fails with fnfErr and still leaves an empty string in the buffer.
  EXPECT_EQ(FSRefMakePath(&unset, buffer, sizeof buffer), fnfErr);
  EXPECT_EQ(buffer[0], 0);
}
