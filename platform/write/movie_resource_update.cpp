#include "movie_resource_update.h"

#include <cstdint>
#include <vector>

#include "../edit/chapter_list.h"
#include "../io/atom_types.h"
#include "../io/big_endian.h"
#include "atoms/movie_atom_writer.h"

namespace tvx {
namespace {

struct TopAtom {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t headerSize = 8;
  bool sizeToEnd = false;  // size field 0: runs to the end of the file
};

// Walks the top-level atoms; finds the first 'moov', the last atom, and where the new movie atom
// goes: the end of the last whole atom. Every atom must lie inside the file, or appending would
// land inside one of them; only a cut atom after the movie atom (what an interrupted save
// leaves) is passed over, to be written over. A fragmented file is refused (featureUnsupported):
// its fragments would go on describing their samples beside the new movie atom, which readers
// cannot reconcile.
OSErr WalkTopLevel(File& file, std::uint64_t fileSize, TopAtom* moov, bool* hasMoov, TopAtom* last,
                   std::uint64_t* end) {
  *hasMoov = false;
  std::uint64_t at = 0;
  while (at < fileSize) {
    *end = at;
    if (fileSize - at < 8) return *hasMoov ? OSErr(noErr) : OSErr(badPublicMovieAtom);
    std::uint8_t header[16];
    if (OSErr err = file.ReadExactly(at, header, 8); err != noErr) return err;
    TopAtom atom;
    atom.offset = at;
    std::uint64_t size = LoadBigEndian32(header);
    std::uint32_t type = LoadBigEndian32(header + 4);
    if (size == 1) {
      if (fileSize - at < 16) return *hasMoov ? OSErr(noErr) : OSErr(badPublicMovieAtom);
      if (OSErr err = file.ReadExactly(at + 8, header + 8, 8); err != noErr) return err;
      size = std::uint64_t(LoadBigEndian32(header + 8)) << 32 | LoadBigEndian32(header + 12);
      atom.headerSize = 16;
    } else if (size == 0) {
      size = fileSize - at;
      atom.sizeToEnd = true;
    }
    if (size < atom.headerSize) return badPublicMovieAtom;
    if (size > fileSize - at) return *hasMoov ? OSErr(noErr) : OSErr(badPublicMovieAtom);
    if (type == atom::kMoof || type == atom::kMfra) return featureUnsupported;
    atom.size = size;
    if (type == atom::kMoov && !*hasMoov) {
      *moov = atom;
      *hasMoov = true;
    }
    *last = atom;
    at += size;
  }
  *end = at;
  return noErr;
}

}  // namespace

OSErr UpdateMovieInFile(FileSystem& system, Movie& movie, const std::string& path, File& file) {
  if (!movie.originHasMovieAtom) return invalidMovie;
  FileStatus st;
  if (OSErr err = file.Status(&st); err != noErr) return err;
  if (st.kind != FileKind::kRegular) return notAFileErr;
  const std::uint64_t fileSize = st.size;
  TopAtom old;
  TopAtom last;
  bool hasMoov = false;
  std::uint64_t end = 0;
  if (OSErr err = WalkTopLevel(file, fileSize, &old, &hasMoov, &last, &end); err != noErr)
    return err;
  if (!hasMoov) return invalidMovie;

  MovieAtomOptions options;
  options.outputPath = path;
  UserData userData = movie.userData;
  if (OSErr err = RefreshChapterList(system, movie, &userData); err != noErr) return err;
  options.userData = &userData;
  std::vector<std::uint8_t> atom;
  if (OSErr err = BuildMovieAtom(movie, options, &atom); err != noErr) return err;

  // An atom that runs to the end of the file would swallow what is appended: give it its size.
  if (last.sizeToEnd) {
    if (last.size > 0xFFFFFFFFull) return badPublicMovieAtom;
    std::uint8_t size[4] = {std::uint8_t(last.size >> 24), std::uint8_t(last.size >> 16),
                            std::uint8_t(last.size >> 8), std::uint8_t(last.size)};
    if (OSErr err = file.WriteAt(last.offset, size, 4); err != noErr) return err;
  }
  // Written at the end of the last whole atom: over the cut tail of an earlier, interrupted
  // save, which is then cut off where the new atom ends.
  OSErr err = file.WriteAt(end, atom.data(), atom.size());
  if (err == noErr && end + atom.size() < fileSize) err = file.Truncate(end + atom.size());
  if (err == noErr) err = file.Sync();
  if (err != noErr) {
    // The old movie is still whole; what was appended is taken back where the disk lets us.
    if (end == fileSize && file.Truncate(fileSize) != noErr) { /* a tail the next save reuses */ }
    return err;
  }
  // The size fields (32- or 64-bit) stay as they were; only the type changes.
  const std::uint8_t freeType[4] = {'f', 'r', 'e', 'e'};
  if (OSErr e = file.WriteAt(old.offset + 4, freeType, 4); e != noErr) return e;
  if (OSErr e = file.Sync(); e != noErr) return e;

  movie.originPath = path;
  movie.originMoovOffset = end;
  movie.originMoovSize = atom.size();
  return noErr;
}

}  // namespace tvx
