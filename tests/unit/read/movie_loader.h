// Writes bytes to a file in a temporary folder and reads the movie back.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "atom_builder.h"
#include "platform/read/movie_file_reader.h"

namespace readtest {

/// A folder removed with its contents when the test ends.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/talvenix-read-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    path_ = ::mkdtemp(pattern);
  }
  // Deletes the folder and everything written into it.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  // Creates any missing subfolders named in name, for example "config/user-dirs.dirs", then writes
  // the bytes in binary mode. The temporary stream is closed at the end of the statement, so the
  // file is complete when its full path is returned.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string file = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

// The reader's status, and the movie it read. The movie stays null unless reading succeeds.
struct Loaded {
  OSErr status = noErr;
  std::unique_ptr<tvx::Movie> movie;
};

// Any failure to open the file is reported as fnfErr, whatever the cause. Otherwise the status
// comes from ReadMovieFile. resolve is passed through: files whose data references cannot be found
// here pass false.
inline Loaded LoadPath(const std::string& path, bool resolve = true) {
  Loaded result;
  tvx::FileSystem& system = tvx::RealFileSystem();
  std::unique_ptr<tvx::File> file;
  if (system.OpenForRead(path, &file) != noErr) {
    result.status = fnfErr;
    return result;
  }
  result.status = tvx::ReadMovieFile(system, *file, path, resolve, &result.movie);
  return result;
}

// The temporary folder is deleted when Load returns, so the movie's originPath names a file that
// no longer exists. Tests that need the path use LoadPath with their own TempFolder.
inline Loaded Load(const Bytes& bytes, bool resolve = true) {
  TempFolder folder;
  return LoadPath(folder.Write("movie.mov", bytes), resolve);
}

}  // namespace readtest
