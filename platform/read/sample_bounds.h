// Whether a movie's samples can lie where its tables say: every chunk must end inside the file
// that holds it, be it the movie's own file or a data file it refers to.
#pragma once

#include <cstdint>

#include "../model/movie_model.h"

namespace tvx {

/// invalidSampleTable when a chunk of samples that the movie's own file holds (a self reference)
/// runs past fileSize. Costs one step per chunk (and a walk of per-sample sizes once).
[[nodiscard]] OSErr CheckSelfContainedSamples(const Movie& movie, std::uint64_t fileSize);

/// invalidSampleTable when a chunk stored in another file, one its data reference resolved to,
/// runs past that file's end. References that did not resolve are not checked: their files
/// are not there to measure.
[[nodiscard]] OSErr CheckReferencedSamples(const Movie& movie);

}  // namespace tvx
