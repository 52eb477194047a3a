#include "trailing_tags.h"

#include <cstring>
#include <string>

#include "id3_text.h"
#include "id3v2_tag.h"

namespace tvx {
namespace {

constexpr std::size_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHasHeader = 0x80000000u;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

std::string Latin1Field(const std::uint8_t* p, std::size_t n) {
  return TrimRight(Id3StringToUtf8(kId3Latin1, p, n));
}

void SetIfEmpty(std::string* field, std::string value) {
  if (field->empty() && !value.empty()) *field = std::move(value);
}

// The size of an APE tag whose footer ends at end, or 0.
std::uint64_t ApeTagSize(FileWindow& file, std::uint64_t start, std::uint64_t end) {
  if (end < start + kApeFooterSize) return 0;
  const std::uint8_t* f = file.At(end - kApeFooterSize, kApeFooterSize);
  if (f == nullptr || std::memcmp(f, "APETAGEX", 8) != 0) return 0;
  // The size counts the items and the footer; a header, when flagged, comes on top.
  std::uint64_t size = Le32(f + 12) + ((Le32(f + 20) & kApeHasHeader) ? kApeFooterSize : 0);
  if (size < kApeFooterSize || size > end - start) return 0;
  return size;
}

}  // namespace

void ReadId3v1Tag(const std::uint8_t* p, Mp3Tags* tags) {
  SetIfEmpty(&tags->title, Latin1Field(p + 3, 30));
  SetIfEmpty(&tags->artist, Latin1Field(p + 33, 30));
  SetIfEmpty(&tags->album, Latin1Field(p + 63, 30));
  SetIfEmpty(&tags->year, Latin1Field(p + 93, 4));
  // ID3v1.1: a zero in the comment's 29th byte and the track number in its 30th.
  const bool v11 = p[125] == 0 && p[126] != 0;
  SetIfEmpty(&tags->comment, Latin1Field(p + 97, v11 ? 28 : 30));
  if (v11 && tags->track == 0) tags->track = p[126];
  if (tags->genre.empty() && tags->genreCode == 0 && p[127] != 0xFF)
    SetId3Genre(std::to_string(p[127]), tags);
}

std::uint64_t AudioEndBeforeTags(FileWindow& file, std::uint64_t start, std::uint64_t end,
                                 Mp3Tags* tags) {
  if (end >= start + kId3v1Size) {
    const std::uint8_t* p = file.At(end - kId3v1Size, kId3v1Size);
    if (p != nullptr && std::memcmp(p, "TAG", 3) == 0) {
      ReadId3v1Tag(p, tags);
      end -= kId3v1Size;
    }
  }
  end -= ApeTagSize(file, start, end);
  return end;
}

}  // namespace tvx
