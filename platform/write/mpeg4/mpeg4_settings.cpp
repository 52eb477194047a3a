/*
 * Parses an atom container of export settings into MPEG4ExportSettings. After a 12-byte container
 * header, ReadAtoms walks atoms whose 20-byte header holds a size, a type and a child count. Atoms
 * with children are walked recursively up to depth 8; childless ones go to Leaf, which stores the
 * first 32-bit value of a few known types. The result is copied out only when both encodings are
 * 'past'.
 */
#include "mpeg4_settings.h"

namespace tvx {
namespace {

constexpr std::size_t kContainerHeader = 12;
constexpr std::size_t kAtomHeader = 20;
constexpr int kMaxDepth = 8;

std::uint32_t U32At(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

class SettingsReader {
 public:
  SettingsReader(const std::uint8_t* bytes, MPEG4ExportSettings* settings)
      : bytes_(bytes), settings_(settings) {}

  /// Reads count atoms (or, with count < 0, atoms until end) from [at, end).
  OSErr ReadAtoms(std::size_t at, std::size_t end, long count, int depth) {
    if (depth > kMaxDepth) return paramErr;
    // With count < 0 the loop runs until end; otherwise exactly count atoms must fit, or the
    // header check fails with paramErr.
    for (long n = 0; count < 0 ? at < end : n < count; ++n) {
      if (end - at < kAtomHeader) return paramErr;
      const std::uint8_t* h = bytes_ + at;
      const std::uint32_t size = U32At(h);
      // A size below the header or past end fails, so at + size never leaves [at, end].
      if (size < kAtomHeader || size > end - at) return paramErr;
      const OSType type = U32At(h + 4);
      const std::uint16_t children = std::uint16_t(h[14] << 8 | h[15]);
      if (children > 0) {
        if (OSErr err = ReadAtoms(at + kAtomHeader, at + size, children, depth + 1); err != noErr)
          return err;
      } else if (OSErr err = Leaf(type, bytes_ + at + kAtomHeader, size - kAtomHeader);
                 err != noErr) {
        return err;
      }
      at += size;
    }
    return noErr;
  }

 private:
  OSErr Leaf(OSType type, const std::uint8_t* data, std::size_t size) {
    std::uint32_t* target = nullptr;
    std::uint32_t unused = 0;
    switch (type) {
      case FOUR_CHAR_CODE("envi"): target = &settings_->videoEncoding; break;
      case FOUR_CHAR_CODE("enso"): target = &settings_->soundEncoding; break;
      case FOUR_CHAR_CODE("psiz"): target = &settings_->packetSize; break;
      case FOUR_CHAR_CODE("pdur"): target = &settings_->packetDuration; break;
      // The hint value is read as 32 bits into a local and stored as a bool below.
      case FOUR_CHAR_CODE("hint"): target = &unused; break;
      default: return noErr;  // settings for encoders, which passing through does not use
    }
    if (size < 4) return paramErr;
    *target = U32At(data);
    if (type == FOUR_CHAR_CODE("hint")) settings_->hint = unused != 0;
    return noErr;
  }

  const std::uint8_t* bytes_;
  MPEG4ExportSettings* settings_;
};

}  // namespace

OSErr ReadMPEG4ExportSettings(const std::uint8_t* bytes, std::size_t size,
                              MPEG4ExportSettings* settings) {
  MPEG4ExportSettings read;
  if (bytes == nullptr || size < kContainerHeader) return paramErr;
  SettingsReader reader(bytes, &read);
  if (OSErr err = reader.ReadAtoms(kContainerHeader, size, -1, 0); err != noErr) return err;
  // Anything other than passing both video and sound through is refused, and settings is left
  // unchanged.
  if (read.videoEncoding != FOUR_CHAR_CODE("past") || read.soundEncoding != FOUR_CHAR_CODE("past"))
    return featureUnsupported;
  *settings = read;
  return noErr;
}

}  // namespace tvx
