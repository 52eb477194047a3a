// Writes a reference movie: 'ftyp' then the movie atom, whose data references point at the
// files the media live in.
#pragma once

#include "../MacTypes.h"
#include "../model/movie_model.h"
#include "../system/atomic_file.h"

namespace tvx {

/// Writes movie into file (created for its destination) and commits it; on failure the file is
/// abandoned and an existing destination left as it was. dataAlreadyOpenForWrite when the
/// destination is a file the movie's media live in.
[[nodiscard]] OSErr WriteReferenceMovie(const Movie& movie, AtomicFile& file);

}  // namespace tvx
