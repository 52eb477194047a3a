// FlattenMovieDataToDataRef: the self-contained copy of a movie, written into the file that an
// 'alis' data reference made from a full path names.
#include <memory>
#include <string>

#include "../Movies.h"
#include "data_ref_path.h"
#include "../write/flatten/flatten_writer.h"
#include "arena.h"
#include "file_system_choice.h"
#include "status.h"

Movie FlattenMovieDataToDataRef(Movie theMovie, long movieFlattenFlags, Handle dataRef,
                                OSType dataRefType, OSType /*creator*/, ScriptCode /*scriptTag*/,
                                long /*createMovieFileFlags*/) {
  if (theMovie == nullptr) {
    tvx::SetMoviesError(invalidMovie);
    return nullptr;
  }
  std::string path;
  if (OSErr err = tvx::PathFromDataRef(dataRef, dataRefType, &path); err != noErr) {
    tvx::SetMoviesError(err);
    return nullptr;
  }
  // The header always goes into the data fork here (flattenAddMovieToDataFork); an existing
  // file is always replaced, as the one caller asks with createMovieFileDeleteCurFile.
  tvx::FlattenOptions options;
  options.movieFirst = (movieFlattenFlags & flattenForceMovieResourceBeforeMovieData) != 0;
  options.compress = (movieFlattenFlags & flattenCompressMovieResource) != 0;
  std::unique_ptr<tvx::Movie> written;
  theMovie->followedFilesCopied.clear();
  options.followedFiles = &theMovie->followedFilesCopied;
  OSErr err = tvx::Guarded([&] {
    return tvx::FlattenMovieToFile(tvx::ToolboxFileSystem(), *theMovie, path, options, &written);
  });
  if (err != noErr) theMovie->followedFilesCopied.clear();
  tvx::SetMoviesError(err);
  if (err != noErr) return nullptr;
  return tvx::AdoptMovie(std::move(written));
}

long GetMovieFollowedFileCount(Movie theMovie) {
  if (theMovie == nullptr) {
    tvx::SetMoviesError(invalidMovie);
    return 0;
  }
  tvx::SetMoviesError(noErr);
  return long(theMovie->followedFilesCopied.size());
}

OSErr GetMovieFollowedFile(Movie theMovie, long index, FSSpec* file) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  if (file == nullptr || index < 1 || std::size_t(index) > theMovie->followedFilesCopied.size())
    return tvx::SetMoviesError(paramErr);
  file->path = theMovie->followedFilesCopied[std::size_t(index - 1)];
  return tvx::SetMoviesError(noErr);
}
