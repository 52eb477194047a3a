// Media languages as ISO files write them: ISO 639-2/T codes packed into 15 bits.
#pragma once

#include <cstdint>

namespace tvx {

/// The packed ISO 639-2/T code for a media language: a Macintosh language code (below 0x400)
/// is translated, 'und' where it has no ISO counterpart; a packed code passes unchanged.
std::uint16_t IsoLanguageCode(std::uint16_t language);

}  // namespace tvx
