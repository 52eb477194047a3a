// Media languages: classic Macintosh language codes (below 0x400) and packed ISO 639-2/T codes
// (three letters minus 0x60, five bits each). Both kinds occur in QuickTime files; MPEG-4 files
// hold only the ISO kind.
#pragma once

#include <cstdint>

namespace tvx {

/// The one value the model uses for "undetermined": the Macintosh "unspecified" code, which is
/// also what QuickTime files write. MPEG-4 files get 'und' in its place.
constexpr std::uint16_t kLanguageUndetermined = 0x7FFF;

/// A language as read from an 'mdhd': ISO 'und', the Macintosh "unspecified" code and codes that
/// name no language become kLanguageUndetermined; every other code is kept as stored.
std::uint16_t NormalizedLanguage(std::uint16_t stored);

/// The packed ISO 639-2/T code of a language: Macintosh codes translated, bibliographic ISO
/// codes ('fre', 'ger') turned into their terminology twins ('fra', 'deu'), 'und' when none.
std::uint16_t IsoLanguageCode(std::uint16_t language);

/// Whether two codes name the same language, whichever kind each is stored as.
bool SameLanguage(std::uint16_t a, std::uint16_t b);

}  // namespace tvx
