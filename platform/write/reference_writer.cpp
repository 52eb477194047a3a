/*
 * Writes a reference movie atomically. It first refuses a destination that is one of the movie's
 * own media files. It then builds the movie atom with a refreshed chapter list and writes 'ftyp'
 * followed by 'moov', committing only when every step succeeded.
 */
#include "reference_writer.h"

#include <cstdint>
#include <span>
#include <vector>

#include "../edit/chapter_list.h"
#include "../io/file_flavour.h"
#include "atoms/data_ref_table.h"
#include "atoms/movie_atom_writer.h"

namespace tvx {
namespace {

bool SameFile(FileSystem& system, const std::string& a, const std::string& b) {
  // A missing file, or either stat failing, counts as a different file; otherwise two paths on the
  // same device and inode, as through a link, are one file.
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
    // Committing would replace the media file the references point at, so the file is abandoned
    // before any byte is written.
    file.Abandon();
    return dataAlreadyOpenForWrite;
  }
  MovieAtomOptions options;
  options.outputPath = file.destination();
  // A copy, so refreshing the chapter list leaves the caller's movie unchanged.
  UserData userData = movie.userData;
  OSErr err = RefreshChapterList(file.system(), movie, &userData);
  options.userData = &userData;
  std::vector<std::uint8_t> moov;
  if (err == noErr) err = BuildMovieAtom(movie, options, &moov);
  const std::span<const std::uint8_t> fileType = FileTypeAtom(FileFlavour::kQuickTime);
  if (err == noErr) err = file.Write(fileType.data(), fileType.size());
  if (err == noErr) err = file.Write(moov.data(), moov.size());
  if (err == noErr) err = file.Commit();
  // Each step runs only when all before it succeeded; the first error is returned and the
  // destination is left as it was.
  if (err != noErr) file.Abandon();
  return err;
}

}  // namespace tvx
