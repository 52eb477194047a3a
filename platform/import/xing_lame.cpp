#include "xing_lame.h"

#include <cstring>

#include "../io/big_endian.h"
namespace tvx {
namespace {

constexpr std::uint32_t kHasFrames = 1, kHasBytes = 2, kHasToc = 4, kHasQuality = 8;
constexpr std::size_t kVbriOffset = 4 + 32;  // always after 32 bytes of side information
// From the encoder's name: revision, low-pass, peak, two gains, flags, bit rate (21 bytes).
constexpr std::size_t kDelayOffsetInExtension = 21;

}  // namespace

InfoFrame ReadInfoFrame(const std::uint8_t* p, std::uint32_t frameSize, const MpegAudioHeader& h) {
  InfoFrame info;
  std::size_t at = 4 + h.SideInfoSize();
  if (at + 8 <= frameSize && (std::memcmp(p + at, "Xing", 4) == 0 || std::memcmp(p + at, "Info", 4) == 0)) {
    info.present = true;
    const std::uint32_t flags = LoadBigEndian32(p + at + 4);
    at += 8;
    if (flags & kHasFrames) {
      if (at + 4 > frameSize) return info;
      info.hasFrameCount = true;
      info.frameCount = LoadBigEndian32(p + at);
      at += 4;
    }
    at += (flags & kHasBytes ? 4 : 0) + (flags & kHasToc ? 100 : 0) + (flags & kHasQuality ? 4 : 0);
    // The extension counts only from encoders known to fill it as LAME does (FFmpeg's too).
    if (at + kDelayOffsetInExtension + 3 > frameSize) return info;
    const std::uint8_t* e = p + at;
    if (std::memcmp(e, "LAME", 4) != 0 && std::memcmp(e, "Lavf", 4) != 0 && std::memcmp(e, "Lavc", 4) != 0)
      return info;
    const std::uint8_t* d = e + kDelayOffsetInExtension;
    info.gapless = true;
    info.encoderDelay = std::uint32_t(d[0]) << 4 | d[1] >> 4;
    info.padding = std::uint32_t(d[1] & 0x0F) << 8 | d[2];
    return info;
  }
  if (kVbriOffset + 4 <= frameSize && std::memcmp(p + kVbriOffset, "VBRI", 4) == 0) info.present = true;
  return info;
}

}  // namespace tvx
