/*
 * Turns an ImportedSound into a new track of a Movie. BuildSoundMedia gives the media the sample
 * rate as time scale, an alias data reference to the file and the sample description, and
 * FillSampleTable makes one sample per packet grouped into chunks. AddSoundTrack then checks the
 * played range, rescales it to the movie's scale and writes the edit list. The track is built
 * apart and only moved into the movie after every step that can fail has passed, so an error
 * leaves the movie unchanged.
 */
#include "sound_track.h"

#include <algorithm>
#include <memory>

#include "../model/sample_table_builder.h"
#include "../model/time_scale.h"
#include "../io/alias_record.h"
#include "../system/mac_time.h"

namespace tvx {
namespace {

// At 44100 Hz with 1152-sample packets this gives int(0.5*44100/1152) = 19 packets per chunk.
constexpr double kSecondsPerChunk = 0.5;

// One sample per packet, chunks of consecutive packets about half a second long.
OSErr FillSampleTable(std::span<const SoundPacket> packets, std::uint32_t sampleRate,
                      std::uint32_t samplesPerPacket, SampleTable* table) {
  const auto count = std::uint32_t(packets.size());
  // At least one packet per chunk, for packets longer than half a second.
  const auto perChunk = std::max<std::uint32_t>(
      1, std::uint32_t(kSecondsPerChunk * sampleRate / samplesPerPacket));
  SampleTableBuilder b;
  b.SetSampleCount(count);
  std::vector<std::uint32_t>& sizes = b.MutableSizes();
  std::vector<Chunk>& chunks = b.MutableChunks();
  sizes.resize(count);
  chunks.reserve(count / perChunk + 1);
  std::uint32_t inChunk = 0;
  std::uint64_t expected = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const SoundPacket& p = packets[i];
    sizes[i] = p.size;
    // A new chunk starts at the first packet, when the chunk is full, or when a packet does not
    // follow the previous one directly in the file.
    if (inChunk == perChunk || p.offset != expected || i == 0) {
      chunks.push_back({p.offset, i, 1});
      inChunk = 0;
    }
    ++inChunk;
    expected = p.offset + p.size;
  }
  // When all packets share one size, a single constant size replaces the per-sample list, and
  // shrink_to_fit frees its memory.
  bool constant = count > 0 && std::all_of(sizes.begin(), sizes.end(),
                                           [&](std::uint32_t s) { return s == sizes[0]; });
  if (constant) {
    b.SetConstantSize(sizes[0]);
    sizes.clear();
    sizes.shrink_to_fit();
  }
  // One duration run: every sample lasts samplesPerPacket media units.
  b.MutableDurations() = {{count, samplesPerPacket}};
  b.SetAllSync(true);
  return std::move(b).Finish(1, table);
}

// The media of the track: its packets in the file that path names, by alias.
OSErr BuildSoundMedia(const std::string& path, ImportedSound& sound, Media* media) {
  // Media time counts audio samples, the same units as playStart and playEnd.
  media->timeScale = TimeScale(sound.sampleRate);
  media->handlerType = FOUR_CHAR_CODE("soun");
  media->handlerName = "Sound";
  media->creationTime = media->modificationTime = MacTimeNow();
  DataRef ref;
  ref.kind = DataRef::Kind::Alias;
  ref.type = FOUR_CHAR_CODE("alis");
  ref.resolvedPath = path;
  if (OSErr err = BuildAliasRecord(path, path, MacDateOfFile(path), &ref.raw); err != noErr)
    return err;
  media->dataRefs.push_back(std::move(ref));
  media->descriptions.push_back(std::move(sound.description));
  return FillSampleTable(sound.packets, sound.sampleRate, sound.samplesPerPacket, &media->samples);
}

}  // namespace

OSErr AddSoundTrack(const std::string& path, ImportedSound& sound, Movie* movie,
                    std::int64_t atTime, ImportedTrack* out) {
  *out = {};
  // The sample count must fit 32 bits, as FillSampleTable stores it.
  if (sound.packets.empty() || sound.packets.size() > 0xFFFFFFFFull) return badFileFormat;
  auto track = std::make_unique<Track>();
  if (OSErr err = BuildSoundMedia(path, sound, &track->media); err != noErr) return err;
  if (sound.playEnd <= sound.playStart) return badFileFormat;

  // A movie of its own plays in samples; a movie with tracks keeps its scale (edits rounded).
  const TimeScale movieScale = movie->tracks.empty() ? TimeScale(sound.sampleRate) : movie->timeScale;
  // Example: 44100 samples played, media scale 44100, movie scale 600, gives 600.
  const Rescaled playDuration = Rescale(sound.playEnd - sound.playStart,
                                        ScaleRatio(track->media.timeScale, movieScale),
                                        Rounding::kNearest);
  if (playDuration.overflow) return invalidDuration;
  movie->timeScale = movieScale;
  track->creationTime = track->modificationTime = track->media.creationTime;
  track->volume = 0x100;
  track->matrix = IdentityMatrix();
  // A leading edit with media time -1 is empty time that delays the sound until atTime.
  if (atTime > 0) track->edits.push_back({atTime, -1, fixed1});
  track->edits.push_back({playDuration.value, sound.playStart, fixed1});

  // Move-assigning the built track over the added one would replace its id and leave stale back
  // pointers, so the id is restored and the movie and media pointers are set to the track's place
  // in the movie.
  Track* added = movie->AddTrack();
  const std::uint32_t id = added->id;
  *added = std::move(*track);
  added->id = id;
  added->movie = movie;
  added->media.track = added;

  if (!sound.meta.empty())
    movie->userData.items.push_back({FOUR_CHAR_CODE("meta"), std::move(sound.meta)});
  out->track = added;
  out->duration = added->Duration();
  return noErr;
}

}  // namespace tvx
