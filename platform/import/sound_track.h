// The sound track an importer makes: whatever the format, the file's packets become the samples
// of one sound track that references the file, its edit list shows only the samples that play,
// and the file's tags become the movie's user data. An importer finds the packets, describes
// them and says which samples play; this builds the rest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../MacTypes.h"
#include "../model/movie_model.h"

namespace tvx {

/// One compressed packet of sound in the file: a sample of the track.
struct SoundPacket {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

/// What an importer found in a file.
struct ImportedSound {
  std::uint32_t sampleRate = 0;        // the media's time scale
  std::uint32_t samplesPerPacket = 0;  // every packet's duration
  SampleDescription description;
  std::span<const SoundPacket> packets;  // in file order
  // The media times that play [playStart, playEnd): the encoder's priming and padding left out.
  std::int64_t playStart = 0;
  std::int64_t playEnd = 0;
  std::vector<std::uint8_t> meta;  // an iTunes-style 'meta' user data item, or nothing
};

/// The track an import added.
struct ImportedTrack {
  Track* track = nullptr;     // the new sound track
  std::int64_t duration = 0;  // its duration in the movie's time scale
};

/// Adds sound as a new track of movie at atTime (movie time), its data reference an alias to
/// path. A movie without tracks takes the sample rate as its time scale, so the edit list can
/// cut at any sample. badFileFormat when there are no packets (or more than 2^32 - 1) or nothing
/// plays, invalidDuration when what plays needs more than 64 bits in the movie's time scale;
/// nothing is added to the movie then.
[[nodiscard]] OSErr AddSoundTrack(const std::string& path, ImportedSound& sound, Movie* movie,
                                  std::int64_t atTime, ImportedTrack* out);

}  // namespace tvx
