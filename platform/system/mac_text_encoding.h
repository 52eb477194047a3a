// Mac text encodings: the language table and conversions from UTF-8 through the C library's
// iconv. An encoding that iconv does not know converts nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tvx {

/// The base Mac text encoding of a classic language code; nullopt for unassigned codes.
std::optional<std::uint32_t> MacEncodingOfLanguage(int language);

struct ConversionCount {
  long units = 0;  // UTF-16 code units of the input converted (or replaced by the loss byte)
  long bytes = 0;  // bytes of output they need
};

/// Converts valid UTF-8 into a Mac text encoding. A character the encoding lacks ends the
/// conversion, or becomes lossByte when it is given. With out null nothing is written and the
/// whole input is measured; otherwise at most maxBytes are written, whole characters only.
ConversionCount ConvertFromUtf8(std::string_view utf8, std::uint32_t encoding,
                                std::optional<std::uint8_t> lossByte, std::uint8_t* out,
                                long maxBytes);

/// UTF-16 code units that valid UTF-8 text takes.
long Utf16Length(std::string_view utf8);

}  // namespace tvx
