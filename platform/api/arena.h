// Movies live in a process-wide arena until the process ends or the caller disposes of them.
#pragma once

#include <memory>

#include "../model/movie_model.h"

namespace tvx {
/// Takes ownership of movie and returns it.
Movie* AdoptMovie(std::unique_ptr<Movie> movie);
/// Frees a movie the arena holds; false when it holds no such movie.
bool ReleaseMovie(Movie* movie);
}  // namespace tvx
