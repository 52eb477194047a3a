// Strings of ID3 tags: ISO-8859-1, UTF-16 with a byte order mark, UTF-16BE or UTF-8, as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx {

/// ID3 text encodings (the byte in front of a text frame's strings).
enum Id3Encoding : std::uint8_t { kId3Latin1 = 0, kId3Utf16 = 1, kId3Utf16Be = 2, kId3Utf8 = 3 };

/// Decodes the string at p (up to its terminator or n bytes) into UTF-8. *used, when given,
/// receives the bytes consumed, terminator included. Malformed sequences become U+FFFD.
std::string Id3StringToUtf8(std::uint8_t encoding, const std::uint8_t* p, std::size_t n,
                            std::size_t* used = nullptr);

/// The text without spaces and zero bytes at its end (ID3v1 pads both ways).
std::string TrimRight(std::string text);

}  // namespace tvx
