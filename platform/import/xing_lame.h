// The information frame encoders put first: Xing/Info (frame count, and LAME's extension with the
// encoder delay and padding) or Fraunhofer's VBRI. It carries no audio.
#pragma once

#include <cstdint>

#include "mpeg_audio_header.h"

namespace tvx {

/// The decoder's own delay, in samples, that LAME's figures leave out (as FFmpeg counts it).
constexpr std::uint32_t kMp3DecoderDelay = 529;

struct InfoFrame {
  bool present = false;      // the frame is an information frame, not audio
  bool hasFrameCount = false;
  std::uint32_t frameCount = 0;  // audio frames after this one, as the encoder counted them
  bool gapless = false;      // delay and padding are known
  std::uint32_t encoderDelay = 0;
  std::uint32_t padding = 0;
};

/// Reads the frame at p (frameSize bytes, header h) as an information frame.
InfoFrame ReadInfoFrame(const std::uint8_t* p, std::uint32_t frameSize, const MpegAudioHeader& h);

}  // namespace tvx
