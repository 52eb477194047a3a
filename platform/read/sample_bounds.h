// Whether a movie's samples can lie where its tables say: a sample stored in the movie's own
// file must end inside that file.
#pragma once

#include <cstdint>

#include "../model/movie_model.h"

namespace tvx {

/// invalidSampleTable when a chunk of samples that the movie's own file holds (a self reference)
/// runs past fileSize. Costs one step per chunk (and a walk of per-sample sizes once).
[[nodiscard]] OSErr CheckSelfContainedSamples(const Movie& movie, std::uint64_t fileSize);

}  // namespace tvx
