// Movies from files: NewMovieFromFile, NewMovie, and the importer's entry point.
#include <limits>
#include <memory>

#include "../Movies.h"
#include "../read/movie_file_reader.h"
#include "arena.h"
#include "component.h"
#include "file_system_choice.h"
#include "open_files.h"
#include "status.h"

namespace {
constexpr SInt16 kMovieInDataForkResID = -1;  // the movie atom is in the data fork
}  // namespace

OSErr NewMovieFromFile(Movie* theMovie, SInt16 resRefNum, SInt16* resId, StringPtr resName,
                       SInt16 newMovieFlags, Boolean* dataRefWasChanged) {
  if (dataRefWasChanged) *dataRefWasChanged = false;
  if (resName) resName[0] = 0;
  if (!theMovie) return tvx::SetMoviesError(paramErr);
  *theMovie = nullptr;
  const tvx::OpenMovieFileRecord* file = tvx::LookupMovieFile(resRefNum);
  if (!file) return tvx::SetMoviesError(rfNumErr);
  std::unique_ptr<tvx::Movie> movie;
  const bool resolve = (newMovieFlags & newMovieDontResolveDataRefs) == 0;
  const OSErr status = tvx::Guarded([&] {
    return tvx::ReadMovieFile(tvx::ToolboxFileSystem(), *file->file, file->path, resolve, &movie);
  });
  if (movie) {
    *theMovie = tvx::AdoptMovie(std::move(movie));
    if (resId) *resId = kMovieInDataForkResID;
  }
  return tvx::SetMoviesError(status);
}

Movie NewMovie(long /*flags*/) {
  auto movie = std::make_unique<tvx::Movie>();
  movie->timeScale = tvx::kDefaultTimeScale;
  movie->matrix = tvx::IdentityMatrix();
  tvx::SetMoviesError(noErr);
  return tvx::AdoptMovie(std::move(movie));
}

// The importer's entry point: the file's media become a new track at atTime (see
// ImportWithComponent for the importer that reads it). A file it cannot read leaves the movie
// as it was and gives badFileFormat.
ComponentResult MovieImportFile(MovieImportComponent ci, const FSSpec* theFile, Movie theMovie,
                                Track /*targetTrack*/, Track* usedTrack, TimeValue atTime,
                                TimeValue* addedDuration, long /*inFlags*/, long* outFlags) {
  if (usedTrack) *usedTrack = nullptr;
  if (addedDuration) *addedDuration = 0;
  if (outFlags) *outFlags = 0;
  if (ci == nullptr || !tvx::IsMovieImporter(*ci)) return tvx::SetMoviesError(paramErr);
  if (theFile == nullptr || theMovie == nullptr || atTime < 0) return tvx::SetMoviesError(paramErr);
  if (theFile->path.empty()) return tvx::SetMoviesError(fnfErr);
  tvx::ImportedTrack import;
  OSErr status = tvx::ImportWithComponent(*ci, tvx::ToolboxFileSystem(), theFile->path, theMovie,
                                          atTime, &import);
  if (status != noErr) return tvx::SetMoviesError(status);
  if (usedTrack) *usedTrack = import.track;
  if (import.duration > std::numeric_limits<TimeValue>::max()) return tvx::SetMoviesError(invalidDuration);
  if (addedDuration) *addedDuration = TimeValue(import.duration);
  return tvx::SetMoviesError(noErr);
}
