// OpenMovieFile and CloseMovieFile, and the table of open movie files they keep.
#include "open_files.h"

#include <unistd.h>

#include <map>

#include "../Movies.h"
#include "file_system_choice.h"
#include "status.h"

namespace tvx {

namespace {

std::map<SInt16, OpenMovieFileRecord>& Table() {
  static std::map<SInt16, OpenMovieFileRecord> table;
  return table;
}

}  // namespace

const OpenMovieFileRecord* LookupMovieFile(SInt16 refNum) {
  auto it = Table().find(refNum);
  return it == Table().end() ? nullptr : &it->second;
}

}  // namespace tvx

OSErr OpenMovieFile(const FSSpec* fileSpec, SInt16* resRefNum, SInt8 permission) {
  if (resRefNum) *resRefNum = 0;
  if (!fileSpec || fileSpec->path.empty()) return tvx::SetMoviesError(fnfErr);
  if (!resRefNum) return tvx::SetMoviesError(paramErr);
  auto& table = tvx::Table();
  SInt16 refNum = 1;
  while (table.count(refNum) && refNum < INT16_MAX) ++refNum;
  if (table.count(refNum)) return tvx::SetMoviesError(ioErr);  // every number is in use

  const bool writable = (permission & fsWrPerm) != 0;
  tvx::FileSystem& system = tvx::ToolboxFileSystem();
  std::unique_ptr<tvx::File> file;
  const OSErr err = writable ? system.OpenForUpdate(fileSpec->path, &file)
                             : system.OpenForRead(fileSpec->path, &file);
  if (err != noErr) return tvx::SetMoviesError(err);

  tvx::OpenMovieFileRecord record;
  record.file = std::move(file);
  record.writable = writable;
  record.path = fileSpec->path;
  if (record.path[0] != '/') {  // specs are absolute, but self references need an absolute path
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) record.path = std::string(cwd) + "/" + record.path;
  }
  table[refNum] = record;
  *resRefNum = refNum;
  return tvx::SetMoviesError(noErr);
}

OSErr CloseMovieFile(SInt16 resRefNum) {
  auto& table = tvx::Table();
  auto it = table.find(resRefNum);
  if (it == table.end()) return tvx::SetMoviesError(rfNumErr);
  table.erase(it);  // a file only read or updated in place has nothing left to flush
  return tvx::SetMoviesError(noErr);
}
