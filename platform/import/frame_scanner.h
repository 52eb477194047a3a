// Finds the frames of one MPEG audio stream between two file offsets. A stream is accepted only
// where consecutive headers agree, so sync-like bytes in garbage or tag data are not taken for
// audio; after a broken frame the walk picks the stream up again at the next run of agreeing
// headers.
#pragma once

#include <cstdint>
#include <vector>

#include "file_window.h"
#include "mpeg_audio_header.h"
#include "sound_track.h"

namespace tvx {


struct FrameScan {
  MpegAudioHeader format;        // the first frame's header
  std::vector<SoundPacket> frames;  // in file order; a truncated last frame is left out
};

/// Walks [start, end). noErr with no frames when there is no stream; a read failure's status.
[[nodiscard]] OSErr ScanMpegAudioFrames(FileWindow& file, std::uint64_t start, std::uint64_t end,
                                        FrameScan* out);

}  // namespace tvx
