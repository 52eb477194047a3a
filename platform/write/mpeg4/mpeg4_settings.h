// The MPEG-4 exporter's settings, read from a QuickTime atom container: a 12-byte header, then
// atoms with 20-byte headers (size, type, id, reserved, child count, reserved) holding either
// children or data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../../MacTypes.h"

namespace tvx {

struct MPEG4ExportSettings {
  OSType videoEncoding = FOUR_CHAR_CODE("past");  // 'envi': 'past' passes samples through
  OSType soundEncoding = FOUR_CHAR_CODE("past");  // 'enso'
  // Hinting for RTP streaming servers: read, but no hint tracks are written.
  bool hint = false;
  std::uint32_t packetSize = 0;
  std::uint32_t packetDuration = 0;
};

/// Reads the settings from the container's bytes. paramErr for a malformed container (an atom
/// past its parent, too deep, a setting too short); featureUnsupported for settings that
/// would need re-encoding (an encoding other than 'past').
[[nodiscard]] OSErr ReadMPEG4ExportSettings(const std::uint8_t* bytes, std::size_t size,
                                            MPEG4ExportSettings* settings);

}  // namespace tvx
