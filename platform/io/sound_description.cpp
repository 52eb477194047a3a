/*
 * Reads a sound sample description's fixed fields by version to learn where its extension boxes
 * begin, then walks those boxes by their size headers. FindSoundEsds takes the layout's start
 * offset and searches the top-level boxes first, then those nested in a 'wave'.
 */
#include "sound_description.h"

#include <cmath>
#include <cstring>

#include "atom_types.h"
#include "big_endian.h"

namespace tvx {

namespace {

constexpr std::size_t kVersion = 16;                // after size, format, 6 reserved, data ref
constexpr std::size_t kVersion0Boxes = 36;          // 20 bytes of sound fields
constexpr std::size_t kVersion1Boxes = 52;          // 4 more 32-bit fields of packet sizes
constexpr std::size_t kVersion2Boxes = 72;          // its own fields from byte 24 on

}  // namespace

bool ReadSoundDescriptionLayout(const std::uint8_t* b, std::size_t size,
                                SoundDescriptionLayout* out) {
  // Every known version has at least the version 0 fields, so shorter input fails before any field
  // is read.
  if (size < kVersion0Boxes) return false;
  SoundDescriptionLayout l;
  l.format = LoadBigEndian32(b + 4);
  l.version = LoadBigEndian16(b + kVersion);
  switch (l.version) {
    case 0:
    case 1:
      l.channels = LoadBigEndian16(b + 24);
      l.rate = LoadBigEndian32(b + 32);  // 16.16
      l.boxes = l.version == 0 ? kVersion0Boxes : kVersion1Boxes;
      break;
    case 2: {
      if (size < kVersion2Boxes) return false;
      const std::uint64_t bits = LoadBigEndian64(b + 40);
      double hz = 0;
      static_assert(sizeof hz == sizeof bits);
      std::memcpy(&hz, &bits, sizeof hz);
      // Converted to 16.16 like versions 0 and 1, e.g. 48000.0 gives 3145728000; a non-finite,
      // non-positive or huge value gives 0 instead of overflowing llround.
      l.rate = std::isfinite(hz) && hz > 0 && hz < 1e12 ? std::uint64_t(std::llround(hz * 65536)) : 0;
      l.channels = LoadBigEndian32(b + 48);
      l.boxes = kVersion2Boxes;
      break;
    }
    default:
      return false;
  }
  // Matters for version 1, whose 52 bytes were not checked against size above.
  if (l.boxes > size) return false;
  *out = l;
  return true;
}

std::vector<DescriptionBox> DescriptionBoxes(const std::uint8_t* b, std::size_t from,
                                             std::size_t to) {
  std::vector<DescriptionBox> boxes;
  std::size_t at = from;
  // Testing at <= to first keeps to - at from wrapping when from lies past to.
  while (at <= to && to - at >= 8) {
    const std::uint32_t size = LoadBigEndian32(b + at);
    // A size under 8 would not step past its own header (0 never advances); one past to is cut
    // short.
    if (size < 8 || size > to - at) break;
    boxes.push_back({LoadBigEndian32(b + at + 4), at, size});
    at += size;
  }
  return boxes;
}

std::optional<DescriptionBox> FindSoundEsds(const std::uint8_t* b, std::size_t size,
                                            const SoundDescriptionLayout& layout) {
  const std::vector<DescriptionBox> boxes = DescriptionBoxes(b, layout.boxes, size);
  for (const DescriptionBox& box : boxes)
    if (box.type == atom::kEsds) return box;
  // Reached only when no top-level esds exists; inner boxes start after the wave's 8-byte header.
  for (const DescriptionBox& box : boxes) {
    if (box.type != atom::kWave) continue;
    for (const DescriptionBox& inner : DescriptionBoxes(b, box.at + 8, box.at + box.size))
      if (inner.type == atom::kEsds) return inner;
  }
  return std::nullopt;
}

}  // namespace tvx
