#include "id3v2_tag.h"

#include <cstring>
#include <string>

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

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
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

// A tag's frames, after its header and any extended header.
struct TagBody {
  int major = 0;                    // 2, 3 or 4
  bool unsynchronised = false;      // the header's flag (2.4 applies it frame by frame)
  std::vector<std::uint8_t> bytes;  // the body, resynchronised when 2.2 or 2.3
  std::size_t firstFrame = 0;       // past the extended header
};

bool ReadTagBody(const std::vector<std::uint8_t>& tag, TagBody* body) {
  std::uint64_t declared = 0;
  if (tag.size() < kId3v2HeaderSize || !Id3v2TagSize(tag.data(), &declared)) return false;
  const int major = tag[3];
  if (major < 2 || major > 4) return false;
  const std::uint8_t flags = tag[5];
  std::size_t bodySize = SyncSafe(tag.data() + 6);
  if (bodySize > tag.size() - kId3v2HeaderSize) bodySize = tag.size() - kId3v2HeaderSize;
  body->major = major;
  body->unsynchronised = (flags & kUnsynchronised) != 0;
  body->bytes.assign(tag.begin() + kId3v2HeaderSize,
                     tag.begin() + std::ptrdiff_t(kId3v2HeaderSize + bodySize));
  // Versions 2.2 and 2.3 unsynchronise the whole body; 2.4 does it frame by frame.
  if (body->unsynchronised && major < 4)
    body->bytes = Resynchronised(body->bytes.data(), body->bytes.size());
  body->firstFrame = 0;
  if ((flags & kExtendedHeader) && major >= 3) {
    if (body->bytes.size() < 4) return false;
    // 2.3 counts the bytes after the size field, 2.4 the whole extended header.
    std::uint64_t extended = major == 3 ? std::uint64_t(Be32(body->bytes.data())) + 4
                                        : SyncSafe(body->bytes.data());
    if (extended > body->bytes.size()) return false;
    body->firstFrame = std::size_t(extended);
  }
  return true;
}

// A frame's payload; `plain` holds it when it had to be resynchronised.
struct FramePayload {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::vector<std::uint8_t> plain;
};

// Takes off what the frame's format flags put before its payload (grouping identity, data
// length) and undoes its unsynchronisation. False for compressed or encrypted frames, and for
// frames too short for their own flags: they are passed over.
bool UnwrapFrame(int major, bool tagUnsynchronised, const std::uint8_t* header, FramePayload* f) {
  if (major < 3) return true;  // 2.2 frames have no format flags
  const std::uint8_t format = header[9];
  // 2.3 and 2.4 keep the same flags in different bits.
  const bool packed = format & (major == 3 ? 0xC0 : 0x0C);  // compressed or encrypted
  const bool grouped = format & (major == 3 ? 0x20 : 0x40);  // a grouping identity byte first
  if (packed) return false;
  if (grouped) {
    if (f->size < 1) return false;
    ++f->data;
    --f->size;
  }
  if (major == 3) return true;
  if (format & 0x01) {  // data length indicator
    if (f->size < 4) return false;
    f->data += 4;
    f->size -= 4;
  }
  if ((format & 0x02) || tagUnsynchronised) {
    f->plain = Resynchronised(f->data, f->size);
    f->data = f->plain.data();
    f->size = f->plain.size();
  }
  return true;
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
  TagBody body;
  if (!ReadTagBody(tag, &body)) return;
  const int major = body.major;
  const std::size_t idSize = major == 2 ? 3 : 4;
  const std::size_t headerSize = major == 2 ? 6 : 10;
  std::size_t at = body.firstFrame;
  const std::vector<std::uint8_t>& bytes = body.bytes;
  while (at + headerSize <= bytes.size()) {
    const std::uint8_t* h = bytes.data() + at;
    if (h[0] == 0) break;  // padding
    char id[5] = {};
    std::memcpy(id, h, idSize);
    std::uint64_t size = major == 2   ? std::uint32_t(h[3]) << 16 | std::uint32_t(h[4]) << 8 | h[5]
                         : major == 3 ? Be32(h + 4)
                                      : SyncSafe(h + 4);
    if (size > bytes.size() - at - headerSize) break;
    FramePayload payload{h + headerSize, std::size_t(size), {}};
    at += headerSize + payload.size;
    if (id[0] != 'T' && std::strcmp(id, "COMM") != 0 && std::strcmp(id, "COM") != 0) continue;
    if (!UnwrapFrame(major, body.unsynchronised, h, &payload)) continue;
    ApplyFrame(id, payload.data, payload.size, tags);
  }
}

}  // namespace tvx
