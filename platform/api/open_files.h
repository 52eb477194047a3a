// The table of movie files opened with OpenMovieFile, by reference number.
#pragma once

#include <memory>
#include <string>

#include "../MacTypes.h"
#include "../io/file_system.h"

namespace tvx {
struct OpenMovieFileRecord {
  std::string path;   // absolute
  std::shared_ptr<File> file;
  bool writable = false;
};
/// The open file with that reference number, or null.
const OpenMovieFileRecord* LookupMovieFile(SInt16 refNum);
}  // namespace tvx
