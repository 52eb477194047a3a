#include "assembly/chapter_list_join.h"

#include <cstdint>
#include <vector>

#include "core/report.h"
#include "input/chapter.h"

namespace {

constexpr OSType kChapterList = FOUR_CHAR_CODE("chpl");
constexpr std::size_t kMaxChapters = 255;  // the count is one byte
constexpr std::uint64_t kUnitsPerSecond = 10000000;  // chapter starts are in 100 ns

/// A 'chpl' item: u8 version, u24 flags, u32 reserved (version 1 and up), u8 count, then per
/// chapter u64 start, u8 name length, name.
struct ChapterList {
  std::vector<UInt8> head;  // version, flags and reserved word
  std::vector<std::vector<UInt8>> chapters;  // each: start, length, name
};

std::vector<UInt8> ItemBytes(UserData userData) {
  std::vector<UInt8> bytes;
  Handle h = NewHandle(0);
  if (h == nullptr) return bytes;
  if (GetUserData(userData, h, kChapterList, 1) == noErr && *h != nullptr)
    bytes.assign(reinterpret_cast<const UInt8*>(*h),
                 reinterpret_cast<const UInt8*>(*h) + GetHandleSize(h));
  DisposeHandle(h);
  return bytes;
}

/// The chapters of a list, as far as they are whole; false when it has no list header.
bool Parse(const std::vector<UInt8>& bytes, ChapterList* list) {
  if (bytes.size() < 4) return false;
  const std::size_t headSize = bytes[0] != 0 ? 8 : 4;
  if (bytes.size() < headSize + 1) return false;
  list->head.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(headSize));
  std::size_t at = headSize + 1;
  for (std::size_t n = bytes[headSize]; n > 0 && at + 9 <= bytes.size(); --n) {
    const std::size_t end = at + 9 + bytes[at + 8];
    if (end > bytes.size()) break;
    list->chapters.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(end));
    at = end;
  }
  return true;
}

std::uint64_t StartOf(const std::vector<UInt8>& chapter) {
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < 8; ++i) start = start << 8 | chapter[i];
  return start;
}

void SetStart(std::vector<UInt8>* chapter, std::uint64_t start) {
  for (std::size_t i = 0; i < 8; ++i) (*chapter)[i] = UInt8(start >> (56 - 8 * i));
}

}  // namespace

void AppendChapterList(Movie later, Movie output, TimeValue start) {
  if (HasChapterTrack(later) || HasChapterTrack(output)) return;
  ChapterList added;
  if (!Parse(ItemBytes(GetMovieUserData(later)), &added) || added.chapters.empty()) return;
  ChapterList list;
  const bool outputHasList = Parse(ItemBytes(GetMovieUserData(output)), &list);
  if (!outputHasList) list.head = added.head;

  const TimeScale scale = GetMovieTimeScale(output);
  if (scale <= 0 || start < 0) return;
  const std::uint64_t shift =
      std::uint64_t((unsigned __int128)std::uint64_t(start) * kUnitsPerSecond / std::uint64_t(scale));
  for (std::vector<UInt8>& chapter : added.chapters) {
    if (list.chapters.size() >= kMaxChapters) break;
    SetStart(&chapter, StartOf(chapter) + shift);
    list.chapters.push_back(std::move(chapter));
  }
  std::vector<UInt8> bytes = list.head;
  bytes.push_back(UInt8(list.chapters.size()));
  for (const std::vector<UInt8>& chapter : list.chapters) bytes.insert(bytes.end(), chapter.begin(), chapter.end());

  // Index 1 replaces the output's list, or adds one.
  const OSErr status = SetUserDataItem(GetMovieUserData(output), bytes.data(), long(bytes.size()),
                                       kChapterList, 1);
  if (status != noErr) REPORT_ERROR("SetUserDataItem", status);
}
