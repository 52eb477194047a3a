#include "id3v2_tag.h"

#include <cstring>
#include <string>

#include "../io/big_endian.h"
#include "id3_text.h"

namespace tvx {
namespace {

constexpr std::uint8_t kUnsynchronised = 0x80;
constexpr std::uint8_t kExtendedHeader = 0x40;
constexpr std::uint8_t kFooter = 0x10;
constexpr std::size_t kLastId3v1Genre = 125;  // 0-based; numbers past it name no genre we know

std::uint32_t SyncSafe(const std::uint8_t* p) {
  return std::uint32_t(p[0] & 0x7F) << 21 | std::uint32_t(p[1] & 0x7F) << 14 |
         std::uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

// Unsynchronisation put a zero byte after every 0xFF; take them out again.
std::vector<std::uint8_t> Resynchronised(const std::uint8_t* p, std::size_t n) {
  std::vector<std::uint8_t> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0) ++i;
  }
  return out;
}

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void SetIfEmpty(std::string* field, std::string value) {
  if (field->empty() && !value.empty()) *field = std::move(value);
}

void SetTrack(const std::string& text, Mp3Tags* tags) {
  if (tags->track != 0) return;
  unsigned long track = 0, count = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && track <= 0xFFFF) track = track * 10 + unsigned(text[i++] - '0');
  if (i < text.size() && text[i] == '/') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && count <= 0xFFFF) count = count * 10 + unsigned(text[i++] - '0');
  }
  if (track == 0 || track > 0xFFFF) return;
  tags->track = std::uint16_t(track);
  tags->trackCount = count <= 0xFFFF ? std::uint16_t(count) : 0;
}

// One text frame (its payload, after unsynchronisation and any prefix fields).
void ApplyFrame(const char* id, const std::uint8_t* p, std::size_t n, Mp3Tags* tags) {
  if (n < 1) return;
  const std::uint8_t encoding = p[0];
  if (encoding > kId3Utf8) return;
  auto text = [&] { return Id3StringToUtf8(encoding, p + 1, n - 1); };
  auto is = [&](const char* v22, const char* v23) {
    return std::strcmp(id, v22) == 0 || std::strcmp(id, v23) == 0;
  };
  if (is("TT2", "TIT2")) {
    SetIfEmpty(&tags->title, text());
  } else if (is("TP1", "TPE1")) {
    SetIfEmpty(&tags->artist, text());
  } else if (is("TAL", "TALB")) {
    SetIfEmpty(&tags->album, text());
  } else if (is("TYE", "TYER") || std::strcmp(id, "TDRC") == 0) {
    SetIfEmpty(&tags->year, text());
  } else if (is("TCM", "TCOM")) {
    SetIfEmpty(&tags->composer, text());
  } else if (is("TSS", "TSSE")) {
    SetIfEmpty(&tags->encoder, text());
  } else if (is("TRK", "TRCK")) {
    SetTrack(text(), tags);
  } else if (is("TCO", "TCON")) {
    if (tags->genre.empty() && tags->genreCode == 0) SetId3Genre(text(), tags);
  } else if (is("COM", "COMM")) {
    // Encoding, language (3 bytes), a short description, then the comment. Comments with a
    // description are players' private notes (iTunNORM, ...): only the plain one is shown.
    if (n < 4) return;
    std::size_t used = 0;
    std::string description = Id3StringToUtf8(encoding, p + 4, n - 4, &used);
    if (!description.empty() || used > n - 4) return;
    SetIfEmpty(&tags->comment, Id3StringToUtf8(encoding, p + 4 + used, n - 4 - used));
  }
}

}  // namespace

bool Id3v2TagSize(const std::uint8_t* p, std::uint64_t* size) {
  if (p[0] != 'I' || p[1] != 'D' || p[2] != '3') return false;
  if (p[3] == 0xFF || p[4] == 0xFF) return false;
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return false;  // sizes are 7 bits a byte
  *size = kId3v2HeaderSize + SyncSafe(p + 6) + ((p[3] >= 4 && (p[5] & kFooter)) ? 10 : 0);
  return true;
}

void SetId3Genre(const std::string& text, Mp3Tags* tags) {
  std::string rest = text;
  std::string number;
  if (!rest.empty() && rest[0] == '(') {
    std::size_t close = rest.find(')');
    if (close != std::string::npos) {
      number = rest.substr(1, close - 1);
      rest = rest.substr(close + 1);
    }
  } else if (AllDigits(rest)) {
    number = rest;
    rest.clear();
  }
  // A refinement after the reference ("(4)Eurodisco") says more than the number.
  if (!rest.empty()) {
    tags->genre = rest;
  } else if (number == "RX") {
    tags->genre = "Remix";
  } else if (number == "CR") {
    tags->genre = "Cover";
  } else if (AllDigits(number) && std::stoul(number) <= kLastId3v1Genre) {
    tags->genreCode = int(std::stoul(number)) + 1;
  }
}

void ReadId3v2Tag(const std::vector<std::uint8_t>& tag, Mp3Tags* tags) {
  std::uint64_t declared = 0;
  if (tag.size() < kId3v2HeaderSize || !Id3v2TagSize(tag.data(), &declared)) return;
  const int major = tag[3];
  if (major < 2 || major > 4) return;
  const std::uint8_t flags = tag[5];
  std::size_t bodySize = SyncSafe(tag.data() + 6);
  if (bodySize > tag.size() - kId3v2HeaderSize) bodySize = tag.size() - kId3v2HeaderSize;
  std::vector<std::uint8_t> body(tag.begin() + kId3v2HeaderSize,
                                 tag.begin() + std::ptrdiff_t(kId3v2HeaderSize + bodySize));
  // Versions 2.2 and 2.3 unsynchronise the whole body; 2.4 does it frame by frame.
  if ((flags & kUnsynchronised) && major < 4) body = Resynchronised(body.data(), body.size());
  std::size_t at = 0;
  if ((flags & kExtendedHeader) && major >= 3) {
    if (body.size() < 4) return;
    // 2.3 counts the bytes after the size field, 2.4 the whole extended header.
    std::uint64_t extended = major == 3 ? std::uint64_t(LoadBigEndian32(body.data())) + 4 : SyncSafe(body.data());
    if (extended > body.size()) return;
    at = std::size_t(extended);
  }
  const std::size_t idSize = major == 2 ? 3 : 4;
  const std::size_t headerSize = major == 2 ? 6 : 10;
  while (at + headerSize <= body.size()) {
    const std::uint8_t* h = body.data() + at;
    if (h[0] == 0) break;  // padding
    char id[5] = {};
    std::memcpy(id, h, idSize);
    std::uint64_t size = major == 2   ? std::uint32_t(h[3]) << 16 | std::uint32_t(h[4]) << 8 | h[5]
                         : major == 3 ? LoadBigEndian32(h + 4)
                                      : SyncSafe(h + 4);
    if (size > body.size() - at - headerSize) break;
    const std::uint8_t* data = h + headerSize;
    std::size_t n = std::size_t(size);
    at += headerSize + n;
    if (id[0] != 'T' && std::strcmp(id, "COMM") != 0 && std::strcmp(id, "COM") != 0) continue;
    std::vector<std::uint8_t> plain;
    if (major == 3) {
      const std::uint8_t format = h[9];
      if (format & 0xC0) continue;  // compressed or encrypted
      if (format & 0x20) {          // grouping identity byte
        if (n < 1) continue;
        ++data;
        --n;
      }
    } else if (major == 4) {
      const std::uint8_t format = h[9];
      if (format & 0x0C) continue;  // compressed or encrypted
      if (format & 0x40) {          // grouping identity byte
        if (n < 1) continue;
        ++data;
        --n;
      }
      if (format & 0x01) {          // data length indicator
        if (n < 4) continue;
        data += 4;
        n -= 4;
      }
      if ((format & 0x02) || (flags & kUnsynchronised)) {
        plain = Resynchronised(data, n);
        data = plain.data();
        n = plain.size();
      }
    }
    ApplyFrame(id, data, n, tags);
  }
}

}  // namespace tvx
