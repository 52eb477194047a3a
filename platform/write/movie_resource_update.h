// Saving a movie back into the file it came from: the new movie atom is appended and flushed,
// and only then is the old one turned into 'free', so a crash leaves one whole movie or the other.
#pragma once

#include <string>

#include "../MacTypes.h"
#include "../io/file_system.h"
#include "../model/movie_model.h"

namespace tvx {

/// Writes movie into the open file (read-write, regular) at path in system. invalidMovie when
/// the file holds no movie atom of its own; badPublicMovieAtom when its top-level atoms cannot
/// be walked safely; featureUnsupported, the file untouched, when it is fragmented ('moof',
/// 'mfra').
[[nodiscard]] OSErr UpdateMovieInFile(FileSystem& system, Movie& movie, const std::string& path,
                                      File& file);

}  // namespace tvx
