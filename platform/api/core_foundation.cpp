// Core Foundation URLs and strings, as far as the tool and the engine use them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../CoreFoundation.h"
#include "../Files.h"
#include "../system/mac_text_encoding.h"
#include "cf_object.h"

namespace {

constexpr CFStringEncoding kASCII = 0x0600;

// Starts at 256 bytes and doubles while getcwd reports ERANGE, giving an empty string past 1 MiB
// or on any other error; the last resize drops the zero bytes after the path.
std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Strict UTF-8 (RFC 3629): no overlongs, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const UInt8* p, CFIndex n) {
  CFIndex i = 0;
  while (i < n) {
    UInt8 c = p[i];
    int extra;
    UInt32 cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      // Continuation bytes 0x80 to 0xBF, and bytes from 0xF8 up, cannot lead a character.
      return false;
    }
    // n - i counts the lead byte too, so a lead needing extra continuation bytes needs at least
    // extra + 1 bytes left.
    if (n - i <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms fail on the least code point each length may carry: C0 80 decodes to 0, which
    // is below 0x80; leads F5 to F7 decode above 0x10FFFF and fail as well.
    static constexpr UInt32 kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

/// The byte offset in UTF-8 text where UTF-16 unit `units` begins; npos when that lies past the
/// end or inside a character that takes two units.
size_t ByteOffsetOfUnit(const std::string& text, CFIndex units) {
  size_t at = 0;
  while (units > 0 && at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A four-byte character is two UTF-16 units and any other character is one. In "aé" followed
    // by a four-byte character, unit 2 is byte 3, and unit 3 lies inside the pair, so the result
    // is npos.
    const CFIndex width = lead >= 0xF0 ? 2 : 1;
    if (width > units) return std::string::npos;
    units -= width;
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return units == 0 ? at : std::string::npos;
}

}  // namespace

namespace tvx {
const std::string* CFStringText(CFStringRef cf) {
  return cf && cf->kind == CFObjectRecord::Kind::string ? &cf->text : nullptr;
}
}  // namespace tvx

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean) {
  if (buffer == nullptr || bufLen <= 0) return nullptr;
  auto url = new CFObjectRecord{CFObjectRecord::Kind::url, {}, {}, false};
  url->text.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
  if (url->text.front() == '/') {
    url->absolute = url->text;
  } else {
    // Relative to the directory current now, as a file URL made from it would be.
    std::string cwd = CurrentDirectory();
    // With cwd "/" this avoids a doubled slash, so "a.mov" becomes "/a.mov"; with "/tmp" it
    // becomes "/tmp/a.mov". Later directory changes do not move it.
    url->absolute = cwd == "/" ? "/" + url->text : cwd + "/" + url->text;
  }
  return url;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
  if (url == nullptr || url->kind != CFObjectRecord::Kind::url || buffer == nullptr) return false;
  const std::string& path = resolveAgainstBase ? url->absolute : url->text;
  if (path.find('\0') != std::string::npos) return false;  // not representable as a C string
  // The terminating zero takes a byte too, so a 10-byte path needs a maxBufLen of at least 11.
  if (maxBufLen <= 0 || path.size() >= static_cast<size_t>(maxBufLen)) return false;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = 0;
  return true;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  if (url == nullptr || url->kind != CFObjectRecord::Kind::url || fsRef == nullptr) return false;
  if (url->absolute.find('\0') != std::string::npos) return false;
  struct stat st;
  // Only a path that stat can reach gives an FSRef, so a missing file fails.
  if (stat(url->absolute.c_str(), &st) != 0) return false;
  fsRef->path = url->absolute;
  return true;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  // Zero bytes with a null pointer is allowed and gives an empty string.
  if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
  if (encoding == kCFStringEncodingUTF8) {
    // An external representation may start with a byte order mark, which is not text.
    if (isExternalRepresentation && numBytes >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
        bytes[2] == 0xBF) {
      bytes += 3, numBytes -= 3;
    }
    if (!IsValidUtf8(bytes, numBytes)) return nullptr;
  } else if (encoding == kASCII) {
    for (CFIndex i = 0; i < numBytes; ++i)
      if (bytes[i] >= 0x80) return nullptr;
  } else {
    return nullptr;
  }
  // Every string stored here has passed the UTF-8 or ASCII check above.
  auto s = new CFObjectRecord{CFObjectRecord::Kind::string, {}, {}, false};
  if (numBytes > 0) s->text.assign(reinterpret_cast<const char*>(bytes), size_t(numBytes));
  return s;
}

CFIndex CFStringGetLength(CFStringRef theString) {
  const std::string* text = tvx::CFStringText(theString);
  return text == nullptr ? 0 : tvx::Utf16Length(*text);
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) {
  // Zeroed first, so every early return reports no bytes used.
  if (usedBufLen != nullptr) *usedBufLen = 0;
  const std::string* text = tvx::CFStringText(theString);
  if (text == nullptr || range.location < 0 || range.length < 0) return 0;
  // range is in UTF-16 units. The start is found in the whole text and the length within the rest,
  // and a range that runs past the end or splits a surrogate pair gives 0.
  const size_t begin = ByteOffsetOfUnit(*text, range.location);
  if (begin == std::string::npos) return 0;
  const size_t length = ByteOffsetOfUnit(text->substr(begin), range.length);
  if (length == std::string::npos) return 0;
  std::string_view chars(text->data() + begin, length);

  tvx::ConversionCount count;
  if (encoding == kCFStringEncodingUTF8) {
    // Whole characters only, as many as fit.
    size_t end = chars.size();
    // With no buffer, the whole range is measured. Otherwise end is cut to maxBufLen and moved
    // back off continuation bytes: for "aé" (3 bytes) and maxBufLen 2, chars[2] is a continuation
    // byte, so only "a" is copied, which is 1 unit and 1 byte.
    if (buffer != nullptr && end > size_t(std::max<CFIndex>(maxBufLen, 0))) {
      end = size_t(std::max<CFIndex>(maxBufLen, 0));
      while (end > 0 && (static_cast<unsigned char>(chars[end]) & 0xC0) == 0x80) --end;
    }
    if (buffer != nullptr && end > 0) std::memcpy(buffer, chars.data(), end);
    count = {tvx::Utf16Length(chars.substr(0, end)), long(end)};
  } else {
    std::optional<std::uint8_t> loss;
    if (lossByte != 0) loss = lossByte;
    count = tvx::ConvertFromUtf8(chars, encoding, loss, buffer, maxBufLen);
  }
  // Returns the units converted, while usedBufLen gets the bytes they took.
  if (usedBufLen != nullptr) *usedBufLen = count.bytes;
  return count.units;
}

CFStringRef CFStringMakeConstantString(const char* cStr) {
  // One object per distinct text, so CFSTR in a loop does not grow memory.
  static std::map<std::string, std::unique_ptr<CFObjectRecord>> constants;
  std::string text = cStr ? cStr : "";
  // operator[] inserts an empty slot for text not seen before, and the slot is filled once, so the
  // same text always returns the same pointer.
  auto& slot = constants[text];
  if (!slot) {
    // constant is set so CFRelease leaves these alone; they live as long as the map does.
    slot = std::make_unique<CFObjectRecord>(
        CFObjectRecord{CFObjectRecord::Kind::string, text, {}, true});
  }
  return slot.get();
}

void CFRelease(CFTypeRef cf) {
  auto object = static_cast<const CFObjectRecord*>(cf);
  // Constants and null are left alone, and any other record is deleted, so it must not be used or
  // released again.
  if (object == nullptr || object->constant) return;
  delete object;
}
