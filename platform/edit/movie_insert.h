// Movie-level inserts: a span of one movie into another, end to end or in parallel.
#pragma once

#include <cstdint>

#include "../model/movie_model.h"

namespace tvx {

/// The dst track that receives each src track's part of [srcIn, srcIn + srcDuration), in src's
/// order, as InsertMovieSpan chooses them: null for a track that gets a new track, and for one
/// that shows nothing there (`added` tells them apart: true for a new track).
std::vector<Track*> JoinTargets(const Movie& src, const Movie& dst, std::int64_t srcIn,
                                std::int64_t srcDuration, std::vector<bool>* added);

/// Inserts [srcIn, srcIn + srcDuration) of every src track into dst at dstIn (each src track into
/// its matching track: the first one not yet chosen in this insert whose media type, media time
/// scale, language, size, matrix, alternate group and first sample description format equal
/// src's; or a new one); dst tracks that receive nothing and run past dstIn get empty
/// space. src is unchanged.
[[nodiscard]] OSErr InsertMovieSpan(const Movie& src, Movie& dst, std::int64_t srcIn,
                                    std::int64_t srcDuration, std::int64_t dstIn);

/// Adds every src track with content as a new dst track starting at dst's selection start,
/// scaled to the selection's duration when it is not zero. Existing tracks are not touched.
[[nodiscard]] OSErr AddMovieInParallel(Movie& dst, const Movie& src);

/// Preferred rate and volume, matrix and user data of src replace those of dst; dst keeps its
/// chapter list, whose times are its own.
void CopySettings(const Movie& src, Movie& dst);

}  // namespace tvx
