// Reads what an MP3 file holds: its ID3v2 tags in front, its ID3v1 and APE tags behind, the
// frames of its MPEG audio stream between them, and the information frame whose figures say
// which samples the encoder added.
#pragma once

#include <cstdint>
#include <vector>

#include "../MacTypes.h"
#include "../io/file_system.h"
#include "file_window.h"
#include "mp3_tags.h"
#include "mpeg_audio_header.h"
#include "sound_track.h"

namespace tvx {

struct Mp3Stream {
  MpegAudioHeader format;           // the first frame's header
  std::vector<SoundPacket> frames;  // in file order, an information frame among them
  std::size_t firstAudio = 0;       // 1 past an information frame, else 0
  // Samples that play [playStart, playEnd): after the encoder's and decoder's delay and before
  // the padding, when LAME recorded them; else all of them.
  std::int64_t playStart = 0;
  std::int64_t playEnd = 0;
  Mp3Tags tags;

  std::span<const SoundPacket> AudioFrames() const {
    return std::span<const SoundPacket>(frames).subspan(firstAudio);
  }
};

/// Scans the whole file. badFileFormat when it holds no MPEG audio stream (or a tag claims to
/// run past its end); a read failure's status.
[[nodiscard]] OSErr ScanMp3(FileWindow& file, Mp3Stream* out);

/// Where the MPEG audio of a file lies: from its first frame to the end of its audio (before any
/// trailing tags). False when no stream starts within the first few megabytes after the leading
/// tags: the file is no MP3. A read failure is false too, with *status set.
[[nodiscard]] bool FindMpegAudio(File& file, std::uint64_t fileSize, std::uint64_t* start,
                                 std::uint64_t* end, OSErr* status);

}  // namespace tvx
