// The 32-bit header of an MPEG audio frame (MPEG-1, MPEG-2, MPEG-2.5; layers I, II and III).
#pragma once

#include <cstdint>

namespace tvx {

enum class MpegVersion : std::uint8_t { Mpeg1, Mpeg2, Mpeg25 };

struct MpegAudioHeader {
  MpegVersion version = MpegVersion::Mpeg1;
  int layer = 3;                   // 1, 2 or 3
  int bitrateIndex = 0;            // 0: free format
  std::uint32_t bitrate = 0;       // bits per second; 0 for free format
  std::uint32_t sampleRate = 0;
  bool padding = false;
  int channelMode = 0;             // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  std::uint32_t frameSize = 0;     // bytes, header included; 0 for free format
  std::uint32_t samplesPerFrame = 0;

  bool Mono() const { return channelMode == 3; }
  bool FreeFormat() const { return bitrateIndex == 0; }
  /// Bytes of side information after the header (and its CRC), where a Xing/Info tag starts.
  std::uint32_t SideInfoSize() const;
  /// Frames of one stream share version, layer, sample rate and mono or not; everything else
  /// (bit rate, padding, stereo flavour) may change from frame to frame.
  bool SameStream(const MpegAudioHeader& other) const {
    return version == other.version && layer == other.layer && sampleRate == other.sampleRate &&
           Mono() == other.Mono();
  }
};

/// Decodes the four bytes at p. False when they are no frame header (no sync, a reserved
/// version, layer, bit rate, sample rate or emphasis). Free-format headers decode, with
/// frameSize 0: their length is only known from the next header.
[[nodiscard]] bool DecodeMpegAudioHeader(const std::uint8_t* p, MpegAudioHeader* out);

}  // namespace tvx
