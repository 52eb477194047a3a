// Writes a movie as an MPEG-4 file by copying its samples: the self-contained writer's plan,
// layout and copy, with ISO's file type, boxes and sample descriptions.
#pragma once

#include <string>

#include "../../MacTypes.h"
#include "../../io/file_system.h"
#include "../../io/scratch_files.h"
#include "../../model/movie_model.h"
#include "../flatten/media_copy.h"

namespace tvx {

/// The tracks an MPEG-4 file gets: the enabled video and sound tracks, the chapter text tracks
/// they refer to ('chap'), and beside them the enabled subtitle tracks in 3GPP timed text and
/// timed metadata tracks. A copy of movie with only those, made ISO: sample descriptions in
/// ISO form, chapter tracks as disabled timed text (their text is read through scratch's file
/// system, and samples that had to be rewritten are kept in scratch). featureUnsupported when
/// an exported track's format cannot be carried without re-encoding, or when nothing is left to
/// export; invalidMedia for a description that cannot be read.
[[nodiscard]] OSErr PrepareMPEG4Movie(const Movie& movie, ScratchFiles* scratch,
                                      std::unique_ptr<Movie>* prepared);

/// Writes movie as MPEG-4 into destination (an absolute path in system), through a temporary
/// file renamed over it when complete.
[[nodiscard]] OSErr ExportMovieToMPEG4(FileSystem& system, const Movie& movie,
                                       const std::string& destination, CopyStats* stats = nullptr,
                                       std::vector<std::string>* followedFiles = nullptr);

}  // namespace tvx
