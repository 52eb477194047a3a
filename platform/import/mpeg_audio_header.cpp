/*
 * Decodes the four-byte MPEG audio frame header into MpegAudioHeader. It checks sync and rejects
 * reserved field values, looks up the bit rate and sample rate in tables indexed by header fields,
 * and derives samples per frame and frame size from them. SideInfoSize depends on version and
 * channel mode.
 */
#include "mpeg_audio_header.h"

namespace tvx {
namespace {

// Kilobits per second by bit rate index 0..14 (0 is free format, 15 is reserved).
constexpr std::uint16_t kMpeg1Rates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // layer III
};
// MPEG-2 and 2.5 share these rows; the row is chosen by whether the layer is I.
constexpr std::uint16_t kMpeg2Rates[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // layers II, III
};
constexpr std::uint32_t kSampleRates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

std::uint32_t MpegAudioHeader::SideInfoSize() const {
  if (version == MpegVersion::Mpeg1) return Mono() ? 17 : 32;
  return Mono() ? 9 : 17;
}

bool DecodeMpegAudioHeader(const std::uint8_t* p, MpegAudioHeader* out) {
  // Sync needs all eight bits of the first byte and the top three of the second.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  // Rejecting these values first keeps every table index in range: bit rate index 15 would run
  // past the 15-entry rows and rate index 3 past the 3-entry rows.
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 ||
      (p[3] & 3) == 2)
    return false;
  MpegAudioHeader h;
  h.version = versionBits == 3 ? MpegVersion::Mpeg1
              : versionBits == 2 ? MpegVersion::Mpeg2
                                 : MpegVersion::Mpeg25;
  // Layer bits 3, 2, 1 mean layers I, II, III.
  h.layer = 4 - layerBits;
  h.bitrateIndex = bitrateIndex;
  h.sampleRate = kSampleRates[int(h.version)][rateIndex];
  h.padding = (p[2] & 2) != 0;
  h.channelMode = p[3] >> 6;
  const bool mpeg1 = h.version == MpegVersion::Mpeg1;
  const std::uint32_t kbps =
      mpeg1 ? kMpeg1Rates[h.layer - 1][bitrateIndex] : kMpeg2Rates[h.layer == 1 ? 0 : 1][bitrateIndex];
  h.bitrate = kbps * 1000;
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    if (kbps) h.frameSize = (12 * h.bitrate / h.sampleRate + (h.padding ? 1 : 0)) * 4;
  } else {
    // Layer III of MPEG-2 and 2.5 carries one granule per frame, half of MPEG-1's two.
    h.samplesPerFrame = (h.layer == 3 && !mpeg1) ? 576 : 1152;
    // MPEG-1 layer III, 128 kbps, 44100 Hz, no padding: 144*128000/44100 = 417.96, truncated to
    // 417 bytes. Free format (kbps 0) leaves frameSize 0.
    if (kbps) h.frameSize = h.samplesPerFrame / 8 * h.bitrate / h.sampleRate + (h.padding ? 1 : 0);
  }
  *out = h;
  return true;
}

}  // namespace tvx
