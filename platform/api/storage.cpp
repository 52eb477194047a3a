// Storage calls: data references for paths, reference movies written through a storage data
// handler, in-place saves, and the MPEG-4 conversion entry point.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../Movies.h"
#include "../write/atoms/data_ref_table.h"
#include "../write/movie_resource_update.h"
#include "../write/mpeg4/mpeg4_writer.h"
#include "../write/reference_writer.h"
#include "arena.h"
#include "cf_object.h"
#include "component.h"
#include "data_ref_path.h"
#include "file_system_choice.h"
#include "open_files.h"
#include "status.h"

namespace {

// Type tag for components made by CreateMovieStorage. AddMovieToStorage refuses any handler
// without it.
constexpr OSType kDataHandlerType = FOUR_CHAR_CODE("dhlr");

}  // namespace

// Accepts only a POSIX-style absolute path without embedded NUL bytes. On success the handle holds
// the path and the type is kPathDataRefType.
OSErr QTNewDataReferenceFromFullPathCFString(CFStringRef filePath, QTPathStyle pathStyle,
                                             UInt32 /*flags*/, Handle* outDataRef,
                                             OSType* outDataRefType) {
  // The outputs are checked before anything else. *outDataRef is cleared so that every later
  // failure leaves null.
  if (outDataRef == nullptr || outDataRefType == nullptr) return tvx::SetMoviesError(paramErr);
  *outDataRef = nullptr;
  const std::string* text = tvx::CFStringText(filePath);
  if (text == nullptr || pathStyle != kQTPOSIXPathStyle) return tvx::SetMoviesError(paramErr);
  // A full path: the file itself need not exist yet.
  if (text->empty() || text->front() != '/' || text->find('\0') != std::string::npos)
    return tvx::SetMoviesError(paramErr);
  if (OSErr err = tvx::NewPathDataRef(*text, outDataRef); err != noErr)
    return tvx::SetMoviesError(err);
  *outDataRefType = tvx::kPathDataRefType;
  return tvx::SetMoviesError(noErr);
}

// Builds a data handler that owns an AtomicFile created at the path. It also builds, when asked,
// an empty movie with the identity matrix. The handler goes to the caller only on success; on any
// failure the unique pointers free what was made.
OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType /*creator*/,
                         ScriptCode /*scriptTag*/, long /*createMovieFileFlags*/,
                         DataHandler* outDataHandler, Movie* newmovie) {
  if (outDataHandler == nullptr) return tvx::SetMoviesError(paramErr);
  *outDataHandler = nullptr;
  if (newmovie != nullptr) *newmovie = nullptr;
  std::string path;
  if (OSErr err = tvx::PathFromDataRef(dataRef, dataRefType, &path); err != noErr)
    return tvx::SetMoviesError(err);
  auto component = std::unique_ptr<tvx::Component>(new (std::nothrow) tvx::Component);
  auto file = std::unique_ptr<tvx::AtomicFile>(new (std::nothrow)
                                                   tvx::AtomicFile(tvx::ToolboxFileSystem()));
  // The nothrow allocations turn running out of memory into memFullErr rather than an exception.
  if (component == nullptr || file == nullptr) return tvx::SetMoviesError(memFullErr);
  // The destination is replaced only when the movie is added; until then it is untouched.
  if (OSErr err = file->Create(path); err != noErr) return tvx::SetMoviesError(err);
  component->type = kDataHandlerType;
  component->subtype = dataRefType;
  component->destination = path;
  component->file = std::move(file);
  if (newmovie != nullptr) {
    auto movie = std::make_unique<tvx::Movie>();
    movie->matrix = tvx::IdentityMatrix();
    *newmovie = tvx::AdoptMovie(std::move(movie));
  }
  *outDataHandler = component.release();
  return tvx::SetMoviesError(noErr);
}

// Needs a handler from CreateMovieStorage whose file is still open. Guarded turns allocation
// failures inside the writer into memFullErr.
OSErr AddMovieToStorage(Movie theMovie, DataHandler dh) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  if (dh == nullptr || dh->type != kDataHandlerType || dh->file == nullptr || !dh->file->IsOpen())
    return tvx::SetMoviesError(paramErr);
  return tvx::SetMoviesError(
      tvx::Guarded([&] { return tvx::WriteReferenceMovie(*theMovie, *dh->file); }));
}

// The reference number must come from OpenMovieFile with write permission. The update uses the
// absolute path and open file that OpenMovieFile recorded.
OSErr UpdateMovieResource(Movie theMovie, SInt16 resRefNum, SInt16 /*resId*/,
                          ConstStr255Param /*resName*/) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  const tvx::OpenMovieFileRecord* file = tvx::LookupMovieFile(resRefNum);
  if (file == nullptr || file->file == nullptr) return tvx::SetMoviesError(rfNumErr);
  if (!file->writable) return tvx::SetMoviesError(wrPermErr);
  return tvx::SetMoviesError(tvx::Guarded([&] {
    return tvx::UpdateMovieInFile(tvx::ToolboxFileSystem(), *theMovie, file->path, *file->file);
  }));
}

// Only a whole-movie MPEG-4 export is supported. A given export component must be the MPEG-4
// exporter, and a failure recorded in its settings is returned as is.
OSErr ConvertMovieToDataRef(Movie m, Track onlyTrack, Handle dataRef, OSType dataRefType,
                            OSType fileType, OSType /*creator*/, long /*flags*/,
                            ComponentInstance userComp) {
  if (m == nullptr) return tvx::SetMoviesError(invalidMovie);
  // The one exporter is MPEG-4's, of the whole movie.
  if (fileType != kQTFileTypeMP4 || onlyTrack != nullptr) return tvx::SetMoviesError(featureUnsupported);
  if (userComp != nullptr) {
    if (userComp->type != MovieExportType || userComp->subtype != kQTFileTypeMP4)
      return tvx::SetMoviesError(paramErr);
    if (userComp->settingsStatus != noErr) return tvx::SetMoviesError(userComp->settingsStatus);
  }
  std::string path;
  if (OSErr err = tvx::PathFromDataRef(dataRef, dataRefType, &path); err != noErr)
    return tvx::SetMoviesError(err);
  // Emptied before the export, and again if it fails, so the list only ever names files copied by
  // a successful export.
  m->followedFilesCopied.clear();
  const OSErr err = tvx::Guarded([&] {
    return tvx::ExportMovieToMPEG4(tvx::ToolboxFileSystem(), *m, path, nullptr,
                                   &m->followedFilesCopied);
  });
  if (err != noErr) m->followedFilesCopied.clear();
  return tvx::SetMoviesError(err);
}
