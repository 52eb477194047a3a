/*
 * Converts ID3 strings in four encodings to UTF-8. Each stops at the first zero code unit and
 * reports the bytes consumed, so a caller can find the next field. Malformed input yields U+FFFD
 * instead of failing.
 */
#include "id3_text.h"

namespace tvx {
namespace {

// Picks the byte count from the code point's range. For example, U+00E9 gives C3 A9.
void AppendUtf8(std::string* out, std::uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | c >> 6));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | c >> 12));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | c >> 18));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string FromUtf16(const std::uint8_t* p, std::size_t n, bool bigEndian, std::size_t* used) {
  std::string out;
  std::size_t i = 0;
  // Reads one two-byte unit in the requested order. An odd trailing byte is never read.
  auto unit = [&](std::size_t at) {
    return bigEndian ? std::uint32_t(p[at]) << 8 | p[at + 1] : std::uint32_t(p[at + 1]) << 8 | p[at];
  };
  while (i + 1 < n) {
    std::uint32_t c = unit(i);
    i += 2;
    // i is already past the zero unit, so `used` includes the terminator.
    if (c == 0) break;
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // U+1F600. A lone surrogate becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i) >= 0xDC00 && unit(i) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    AppendUtf8(&out, c);
  }
  if (used) *used = i;
  return out;
}

std::string FromUtf8(const std::uint8_t* p, std::size_t n, std::size_t* used) {
  std::string out;
  std::size_t i = 0;
  while (i < n && p[i] != 0) {
    const std::uint8_t b = p[i];
    // The count of continuation bytes is read from the lead byte. A stray continuation byte or an
    // invalid lead gives -1.
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The whole sequence must lie within n.
    bool valid = extra >= 0 && i + std::size_t(extra) < n;
    std::uint32_t c = extra > 0 ? b & (0x3F >> extra) : b;
    for (int k = 1; valid && k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
      c = c << 6 | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (valid && (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) valid = false;
    // Valid sequences are copied unchanged. An invalid one yields one U+FFFD and advances a single
    // byte, so the next byte is tried as a lead.
    if (valid) {
      out.append(reinterpret_cast<const char*>(p + i), std::size_t(extra) + 1);
      i += std::size_t(extra) + 1;
    } else {
      AppendUtf8(&out, kReplacement);
      ++i;
    }
  }
  // The terminator is counted only when one was found before n.
  if (used) *used = i < n ? i + 1 : i;
  return out;
}

}  // namespace

std::string Id3StringToUtf8(std::uint8_t encoding, const std::uint8_t* p, std::size_t n,
                            std::size_t* used) {
  switch (encoding) {
    case kId3Utf16: {
      // The byte order mark decides; without one, big-endian.
      if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        std::string s = FromUtf16(p + 2, n - 2, false, used);
        if (used) *used += 2;
        return s;
      }
      if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        std::string s = FromUtf16(p + 2, n - 2, true, used);
        if (used) *used += 2;
        return s;
      }
      return FromUtf16(p, n, true, used);
    }
    case kId3Utf16Be:
      return FromUtf16(p, n, true, used);
    case kId3Utf8:
      return FromUtf8(p, n, used);
    default: {
      std::string out;
      std::size_t i = 0;
      while (i < n && p[i] != 0) AppendUtf8(&out, p[i++]);
      if (used) *used = i < n ? i + 1 : i;
      return out;
    }
  }
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace tvx
