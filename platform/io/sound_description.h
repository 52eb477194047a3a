// The layout of a sound sample description, read in one place: the fixed fields of versions 0,
// 1 and 2 (QuickTime File Format, "Sound sample descriptions"; ISO/IEC 14496-12 12.2.3, whose
// AudioSampleEntry is version 0), where the extension boxes start, and the 'esds' among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../MacTypes.h"

namespace tvx {

struct SoundDescriptionLayout {
  OSType format = 0;
  std::uint16_t version = 0;
  std::uint32_t channels = 0;
  std::uint64_t rate = 0;  // samples per second x 65536; 0 when version 2's is not a usable number
  std::size_t boxes = 0;   // where the extension boxes start
};

/// Reads the fixed fields of the whole sample description bytes[0, size) (u32 size, format,
/// ...). False when they are cut short, or when the version is not 0, 1 or 2: another version's
/// fields, and so where its boxes start, are unknown, and nothing is read from a guess.
[[nodiscard]] bool ReadSoundDescriptionLayout(const std::uint8_t* bytes, std::size_t size,
                                              SoundDescriptionLayout* out);

/// One box inside a sample description: its header is at `at`, and it is `size` bytes whole.
struct DescriptionBox {
  OSType type = 0;
  std::size_t at = 0;
  std::size_t size = 0;
};

/// The boxes in bytes[from, to), in order. A box that does not fit ends the list: QuickTime
/// writers close extension lists with a zero-type terminator, and some with a bare zero.
std::vector<DescriptionBox> DescriptionBoxes(const std::uint8_t* bytes, std::size_t from,
                                             std::size_t to);

/// The 'esds' of a sound description: the first among its extension boxes, else the first inside
/// a 'wave' (where QuickTime puts the decoder's own atoms).
std::optional<DescriptionBox> FindSoundEsds(const std::uint8_t* bytes, std::size_t size,
                                            const SoundDescriptionLayout& layout);

}  // namespace tvx
