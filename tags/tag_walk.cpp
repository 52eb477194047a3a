// The walk over a 'meta' item and its tag lists. An entry of a tag list is its own atom header
// followed by one value atom ('data': size, type, two 4-byte words, then the value).
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/report.h"
#include "platform/MacMemory.h"
#include "tags/genres.h"
#include "tags/tag_conversion.h"
#include "tags/text_conversion.h"

namespace {

constexpr OSType kMeta = FOUR_CHAR_CODE("meta");
constexpr OSType kTagList = FOUR_CHAR_CODE("ilst");
constexpr OSType kTrackNumber = FOUR_CHAR_CODE("trkn");
constexpr OSType kGenreCode = FOUR_CHAR_CODE("gnre");
constexpr OSType kCoverArt = FOUR_CHAR_CODE("covr");
constexpr OSType kFree = FOUR_CHAR_CODE("free");
constexpr OSType kCopyrightSign = 0xA9;
/// '©' followed by three letters.
constexpr OSType Annotation(const char (&s)[4]) {
  return kCopyrightSign << 24 | OSType(UInt8(s[0])) << 16 | OSType(UInt8(s[1])) << 8 | UInt8(s[2]);
}

constexpr SInt32 kAtomHeaderSize = 8;
constexpr SInt32 kEntryHeaderSize = 24;  // the entry's header and its value atom's header
// Tag lists inside tag lists are walked too; a crafted file must not run the stack out.
constexpr int kMaxListDepth = 16;

std::uint32_t ReadU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uint16_t ReadU16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint16_t(b[0] << 8 | b[1]);
}

OSType RenamedType(OSType type) {
  if (type == Annotation("wrt")) return Annotation("com");  // composer
  if (type == Annotation("grp")) return Annotation("des");  // grouping
  if (type == Annotation("too")) return Annotation("enc");  // encoder
  return type;
}

/// Stores one tag. A track number or genre too short to decode is kept raw under its own type.
void StoreTag(UserData userData, OSType type, const char* value, SInt32 size) {
  std::string bytes(value, std::size_t(size));
  type = RenamedType(type);
  if (type == kTrackNumber && size >= 6) {
    bytes = std::to_string(ReadU16(value + 2)) + "/" + std::to_string(ReadU16(value + 4));
    type = Annotation("trk");
  } else if (type == kGenreCode && size >= 2) {
    bytes = GenreToString(SInt16(ReadU16(value)));
    type = Annotation("gen");
  } else if (type == kCoverArt || type == kFree) {
    return;
  }
  if (type >> 24 == kCopyrightSign) {
    AddUserDataTextWithConversion(userData, type, std::move(bytes));
  } else {
    // result not tested: a tag that cannot be stored is left out, as the conversion of tags
    // never stops a movie from loading.
    (void)SetUserDataItem(userData, bytes.data(), long(bytes.size()), type, 0);
  }
}

void Walk(UserData userData, const char* start, SInt32 length, bool copy, int depth) {
  const SInt32 smallest = copy ? kEntryHeaderSize : kAtomHeaderSize;
  for (SInt32 offset = 0; offset < length;) {
    const SInt32 left = length - offset;
    if (left < smallest) return;
    const SInt32 size = SInt32(ReadU32(start + offset));
    const OSType type = ReadU32(start + offset + 4);
    if (size < smallest || size > left) return;
    if (copy) StoreTag(userData, type, start + offset + kEntryHeaderSize, size - kEntryHeaderSize);
    if (type == kTagList && depth < kMaxListDepth) {
      Walk(userData, start + offset + kAtomHeaderSize, size - kAtomHeaderSize, true, depth + 1);
    }
    offset += size;
  }
}

}  // namespace

void IterateOrCopyAtomContainer(UserData userData, const char* start, SInt32 length, bool copy) {
  if (start == nullptr) return;
  Walk(userData, start, length, copy, 0);
}

void FixUserData(Movie movie) {
  UserData userData = GetMovieUserData(movie);
  Handle meta = NewHandle(0);
  if (meta == nullptr) return;
  const OSErr status = GetUserData(userData, meta, kMeta, 1);
  if (status == userDataItemNotFound) {
    DisposeHandle(meta);
    return;
  }
  if (status != noErr) {
    const OSErr error = GetMoviesError();
    if (error != noErr) REPORT_ERROR("GetMoviesError", error);
  }
  HLock(meta);
  // The item starts with the 'meta' atom's version and flags.
  const Size size = GetHandleSize(meta);
  if (size > 4) {
    const SInt32 length = SInt32(std::min<Size>(size - 4, INT32_MAX));
    IterateOrCopyAtomContainer(userData, *meta + 4, length, false);
  }
  HUnlock(meta);
  DisposeHandle(meta);
}
