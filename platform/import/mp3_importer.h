// Imports an MP3 file into a movie by reference: one sound track whose samples are the file's
// frames, its edit list trimmed to the encoded audio when the encoder recorded its delay and
// padding, and the file's text tags as an iTunes-style 'meta' user data item.
#pragma once

#include <cstdint>
#include <string>

#include "../MacTypes.h"
#include "../io/file_system.h"
#include "../model/movie_model.h"

namespace tvx {

struct Mp3Import {
  Track* track = nullptr;       // the new sound track
  std::int64_t duration = 0;    // its duration in the movie's time scale
};

/// Adds the MP3 file at path (absolute, in system) to movie at atTime (movie time). A movie
/// without tracks takes the sample rate as its time scale, so the edit list can cut at any sample.
/// badFileFormat when the file holds no MPEG audio stream, invalidDuration when its length in
/// the movie's time scale needs more than 64 bits (nothing is added to the movie).
[[nodiscard]] OSErr ImportMp3File(FileSystem& system, const std::string& path, Movie* movie,
                                  std::int64_t atTime, Mp3Import* out);

/// Where the MPEG audio of a file lies: from its first frame to the end of its audio (before any
/// trailing tags). False when no stream starts within the first few megabytes after the leading
/// tags: the file is no MP3. A read failure is false too, with *status set.
[[nodiscard]] bool FindMpegAudio(File& file, std::uint64_t fileSize, std::uint64_t* start,
                                 std::uint64_t* end, OSErr* status);

/// The same for a file already open for reading; path is what the data reference names.
[[nodiscard]] OSErr ImportMp3(File& file, const std::string& path, Movie* movie,
                              std::int64_t atTime, Mp3Import* out);

}  // namespace tvx
