#include "arena.h"

#include <unordered_map>

namespace tvx {
namespace {
std::unordered_map<Movie*, std::unique_ptr<Movie>>& Arena() {
  static std::unordered_map<Movie*, std::unique_ptr<Movie>> movies;
  return movies;
}
}  // namespace

Movie* AdoptMovie(std::unique_ptr<Movie> movie) {
  Movie* m = movie.get();
  Arena().emplace(m, std::move(movie));
  return m;
}

bool ReleaseMovie(Movie* movie) { return Arena().erase(movie) != 0; }
}  // namespace tvx
