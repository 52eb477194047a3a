/*
 * Rebuilds a movie's 'chpl' user data item from its chapter track. ChapterTrack finds the track
 * named by a 'chap' reference, Chapters walks its samples from the track offset, SampleText reads
 * each sample's text through ReadPrefix and NameOf, and Serialize writes start times in 100 ns
 * units with the names. RefreshChapterList keeps only the first 'chpl' item, rewritten, or drops
 * every one when no chapters come out. It leaves the items untouched when there is no chapter
 * track or a read fails.
 */
#include "chapter_list.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "track_time.h"
#include "../model/time_scale.h"
#include "../read/data_file.h"

namespace tvx {
namespace {

constexpr OSType kChapterList = FOUR_CHAR_CODE("chpl");
constexpr std::size_t kMaxEntries = 255;   // the count is one byte
constexpr std::size_t kMaxName = 255;      // so is each name's length
// At most this many bytes of a sample are read; NameOf then keeps no more than kMaxName bytes of
// text.
constexpr std::uint32_t kMaxSampleRead = 4096;

struct Entry {
  std::int64_t start = 0;  // movie time
  std::string name;
};

/// The first track that some track of the movie names as its chapter list.
const Track* ChapterTrack(const Movie& movie) {
  // A target counts only if it is one of the movie's own tracks. The first hit in track order,
  // then reference order, wins.
  for (const auto& t : movie.tracks)
    for (const TrackReference& r : t->references)
      if (r.type == FOUR_CHAR_CODE("chap"))
        for (const Track* target : r.tracks)
          for (const auto& candidate : movie.tracks)
            if (candidate.get() == target) return target;
  return nullptr;
}

/// Up to `read` bytes of a sample of `size` bytes at `offset` of the file `ref` names; fewer when
/// the file ends, none when it is no longer the file that was read or does not hold the sample
/// in its media. A file that cannot be opened or read gives that status: a name lost to a
/// failing disk must not pass for an empty one.
OSErr ReadPrefix(FileSystem& system, const DataRef& ref, std::uint64_t offset, std::uint32_t size,
                 std::uint32_t read, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  DataFile data;
  if (OSErr err = OpenReferencedFile(system, ref, &data); err != noErr)
    return err == couldNotResolveDataRef ? OSErr(noErr) : err;
  if (ref.followed && !data.Holds(offset, size)) return noErr;
  bytes->resize(std::min(size, read));
  std::size_t done = 0;
  if (OSErr err = data.file->ReadAt(offset, bytes->data(), bytes->size(), &done); err != noErr) {
    bytes->clear();
    return err;
  }
  // Shrinks to what was actually read when the file ends early.
  bytes->resize(done);
  return noErr;
}

// Encodes one code point as one to four UTF-8 bytes. For example, 0xE9 gives C3 A9.
void AppendUtf8(std::string* out, std::uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

/// A text sample: u16 length, then the text (UTF-8, or UTF-16 after a byte order mark).
std::string NameOf(const std::vector<std::uint8_t>& sample) {
  if (sample.size() < 2) return {};
  // The length prefix is clamped to the bytes at hand. For example, a 10-byte sample claiming 20
  // gives n = 8.
  std::size_t end = std::min<std::size_t>(sample.size(), 2 + (std::size_t(sample[0]) << 8 | sample[1]));
  const std::uint8_t* p = sample.data() + 2;
  std::size_t n = end - 2;
  std::string name;
  if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
    const bool big = p[0] == 0xFE;
    auto unit = [&](std::size_t i) -> std::uint32_t {
      return big ? std::uint32_t(p[i] << 8 | p[i + 1]) : std::uint32_t(p[i + 1] << 8 | p[i]);
    };
    // Starts after the byte order mark and stops at a zero unit or the last whole unit.
    for (std::size_t i = 2; i + 1 < n; i += 2) {
      std::uint32_t c = unit(i);
      if (c == 0) break;
      // Joins a surrogate pair. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
        std::uint32_t low = unit(i + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      AppendUtf8(&name, c);
    }
  } else {
    name.assign(reinterpret_cast<const char*>(p), n);
    // Cuts at the first NUL. When there is none, find gives npos and min keeps the whole size.
    name.resize(std::min(name.size(), name.find('\0')));
  }
  // Cuts to 255 bytes, backing up over continuation bytes so the cut lands on the start of a
  // character and drops it whole.
  if (name.size() > kMaxName) {
    std::size_t cut = kMaxName;
    while (cut > 0 && (std::uint8_t(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    name.resize(cut);
  }
  return name;
}

// Gives an empty name for a negative media time, an empty sample table, a description or data
// reference index out of range, or an unresolved path. Only read failures come back as errors.
OSErr SampleText(FileSystem& system, const Media& media, std::int64_t mediaTime,
                 std::string* text) {
  text->clear();
  const SampleTable& table = media.samples;
  if (mediaTime < 0 || table.SampleCount() == 0) return noErr;
  const std::optional<SampleInfo> sample = table.Sample(table.SampleAtTime(mediaTime));
  if (!sample) return noErr;
  const std::uint32_t desc = sample->descIndex;
  if (desc == 0 || desc > media.descriptions.size()) return noErr;
  const std::uint32_t ref = media.descriptions[desc - 1].DataRefIndex();
  if (ref == 0 || ref > media.dataRefs.size() || media.dataRefs[ref - 1].resolvedPath.empty())
    return noErr;
  std::vector<std::uint8_t> bytes;
  if (OSErr err = ReadPrefix(system, media.dataRefs[ref - 1], sample->offset, sample->size,
                             kMaxSampleRead, &bytes);
      err != noErr)
    return err;
  *text = NameOf(bytes);
  return noErr;
}

OSErr Chapters(FileSystem& system, const Track& track, std::vector<Entry>* entries) {
  // The first search allows a sample starting exactly at the track offset. Later searches look
  // strictly after the last time.
  InterestingTime at = NextSampleTime(track, TrackOffset(track), true);
  while (at.time >= 0 && entries->size() < kMaxEntries) {
    Entry entry{at.time, {}};
    if (OSErr err = SampleText(system, track.media, TrackToMediaTime(track, at.time), &entry.name);
        err != noErr)
      return err;
    entries->push_back(std::move(entry));
    InterestingTime next = NextSampleTime(track, at.time, false);
    // Stops if the search does not move forward, so a repeated time cannot loop.
    if (next.time <= at.time) break;
    at = next;
  }
  return noErr;
}

std::vector<std::uint8_t> Serialize(const std::vector<std::uint8_t>& old, const std::vector<Entry>& entries,
                                    TimeScale movieScale) {
  // Version, flags and the reserved word as the item had them.
  const std::uint8_t version = old.empty() ? 1 : old[0];
  // Version 0 has a 4-byte header; any other version, or version 1 when there is no old item, has
  // 8 bytes.
  const std::size_t head = version != 0 ? 8 : 4;
  std::vector<std::uint8_t> out(head, 0);
  out[0] = version;
  for (std::size_t i = 1; i < head && i < old.size(); ++i) out[i] = old[i];
  // One count byte, then per entry an 8-byte big-endian start, a length byte and the name.
  // kMaxEntries and kMaxName keep both bytes in range.
  out.push_back(std::uint8_t(entries.size()));
  for (const Entry& e : entries) {
    const std::int64_t start100ns =
        Rescale(e.start, ScaleRatio(movieScale, 10000000), Rounding::kNearest).Saturated();
    const auto start = std::uint64_t(std::max<std::int64_t>(0, start100ns));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(std::uint8_t(start >> shift));
    out.push_back(std::uint8_t(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  return out;
}

}  // namespace

OSErr RefreshChapterList(FileSystem& system, const Movie& movie, UserData* userData) {
  auto& items = userData->items;
  auto first = std::find_if(items.begin(), items.end(),
                            [](const UserDataItem& i) { return i.type == kChapterList; });
  if (first == items.end()) return noErr;
  const Track* track = ChapterTrack(movie);
  if (track == nullptr) return noErr;  // the list is all there is of the chapters
  std::vector<Entry> entries;
  // A movie time scale of zero or less yields no entries, so every 'chpl' item is dropped.
  if (movie.timeScale > 0)
    if (OSErr err = Chapters(system, *track, &entries); err != noErr) return err;
  if (!entries.empty()) first->data = Serialize(first->data, entries, movie.timeScale);
  const std::size_t firstIndex = std::size_t(first - items.begin());
  std::vector<UserDataItem> kept;
  // Keeps every item of another type, plus the first 'chpl' only when it was rewritten.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].type != kChapterList || (!entries.empty() && i == firstIndex))
      kept.push_back(std::move(items[i]));
  items = std::move(kept);
  return noErr;
}

bool HasChapterTrack(const Movie& movie) { return ChapterTrack(movie) != nullptr; }

bool IsChapterList(OSType userDataType) { return userDataType == kChapterList; }

// Removes every 'chpl' item, wherever it stands.
void RemoveChapterList(UserData* userData) {
  auto& items = userData->items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const UserDataItem& i) { return i.type == kChapterList; }),
              items.end());
}

}  // namespace tvx
