// Whether a movie's samples can lie where its tables say: every chunk must end inside the movie's
// own file, or lie inside the media of a data file it refers to.
#pragma once

#include <cstdint>

#include <map>
#include <string>

#include "../model/movie_model.h"
#include "data_file.h"

namespace tvx {

/// invalidSampleTable when a chunk of samples that the movie's own file holds (a self reference)
/// runs past fileSize. Costs one step per chunk (and a walk of per-sample sizes once).
[[nodiscard]] OSErr CheckSelfContainedSamples(const Movie& movie, std::uint64_t fileSize);

/// Refuses the followed references whose samples do not all lie inside their file's media
/// (`media`, by resolved path, as OpenDataFile found them): such a reference is made unresolved,
/// as if its file were missing, so no step reads those bytes. False when one was refused.
bool RefuseSamplesOutsideMedia(Movie* movie, const std::map<std::string, DataFile>& media);

}  // namespace tvx
