// Imports an MP3 file into a movie by reference: one sound track whose samples are the file's
// frames, its edit list trimmed to the encoded audio when the encoder recorded its delay and
// padding, and the file's text tags as an iTunes-style 'meta' user data item.
#pragma once

#include <cstdint>
#include <string>

#include "../MacTypes.h"
#include "../io/file_system.h"
#include "../model/movie_model.h"
#include "sound_track.h"

namespace tvx {

/// Adds the MP3 file open for reading as `file` to movie at atTime (movie time); path is what
/// the data reference names. badFileFormat when the file holds no MPEG audio stream,
/// invalidDuration when its length in the movie's time scale needs more than 64 bits (nothing
/// is added to the movie).
[[nodiscard]] OSErr ImportMp3(File& file, const std::string& path, Movie* movie,
                              std::int64_t atTime, ImportedTrack* out);

}  // namespace tvx
