#include "reference_writer.h"

#include <cstdint>
#include <vector>

#include "../edit/chapter_list.h"
#include "atoms/data_ref_table.h"
#include "atoms/movie_atom_writer.h"

namespace tvx {
namespace {

// 'ftyp' of a QuickTime movie: brand 'qt  ', minor version 2005.03.00, compatible 'qt  '.
const std::uint8_t kQuickTimeFileType[] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ',
                                           0x20, 0x05, 0x03, 0x00, 'q', 't', ' ', ' '};

bool SameFile(FileSystem& system, const std::string& a, const std::string& b) {
  if (SamePath(a, b)) return true;
  FileStatus sa;
  FileStatus sb;
  return system.Stat(a, &sa) == noErr && system.Stat(b, &sb) == noErr &&
         sa.kind != FileKind::kMissing && sb.kind != FileKind::kMissing &&
         sa.device == sb.device && sa.inode == sb.inode;
}

// True when writing to destination would replace a file the movie's media live in.
bool ReferencesFile(FileSystem& system, const Movie& movie, const std::string& destination) {
  for (const auto& track : movie.tracks)
    for (const DataRef& ref : track->media.dataRefs)
      if (!ref.resolvedPath.empty() && SameFile(system, ref.resolvedPath, destination)) return true;
  return false;
}

}  // namespace

OSErr WriteReferenceMovie(const Movie& movie, AtomicFile& file) {
  if (!file.IsOpen()) return paramErr;
  if (ReferencesFile(file.system(), movie, file.destination())) {
    file.Abandon();
    return dataAlreadyOpenForWrite;
  }
  MovieAtomOptions options;
  options.outputPath = file.destination();
  UserData userData = movie.userData;
  RefreshChapterList(movie, &userData);
  options.userData = &userData;
  std::vector<std::uint8_t> moov;
  OSErr err = BuildMovieAtom(movie, options, &moov);
  if (err == noErr) err = file.Write(kQuickTimeFileType, sizeof kQuickTimeFileType);
  if (err == noErr) err = file.Write(moov.data(), moov.size());
  if (err == noErr) err = file.Commit();
  if (err != noErr) file.Abandon();
  return err;
}

}  // namespace tvx
