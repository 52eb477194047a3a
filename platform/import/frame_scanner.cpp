#include "frame_scanner.h"

#include <algorithm>
#include <cstring>

namespace tvx {
namespace {

// Headers that must agree before a stream is believed: three at the start, two when picking a
// stream up again (which must also agree with the stream's first header).
constexpr int kHeadersToStart = 3;
constexpr int kHeadersToResume = 2;
constexpr std::size_t kSearchBlock = 64 * 1024;

// A usable header at pos, of the stream ref when given. Free-format frames have no size of their
// own, so they are never a stream here (the importer reports such files as unreadable).
bool HeaderAt(FileWindow& file, std::uint64_t pos, std::uint64_t end, const MpegAudioHeader* ref,
              MpegAudioHeader* h) {
  if (end - pos < 4) return false;
  const std::uint8_t* p = file.At(pos, 4);
  if (p == nullptr || !DecodeMpegAudioHeader(p, h) || h->FreeFormat()) return false;
  return ref == nullptr || h->SameStream(*ref);
}

// True when `needed` agreeing headers follow each other from pos, or agreeing frames run exactly
// to the end after at least needed - 1 of them.
bool StreamStartsAt(FileWindow& file, std::uint64_t pos, std::uint64_t end,
                    const MpegAudioHeader* ref, int needed, MpegAudioHeader* first) {
  if (!HeaderAt(file, pos, end, ref, first)) return false;
  const MpegAudioHeader& stream = ref ? *ref : *first;
  MpegAudioHeader h = *first;
  std::uint64_t at = pos;
  for (int seen = 1;; ++seen) {
    if (h.frameSize > end - at) return false;
    at += h.frameSize;
    if (at == end) return seen >= needed - 1;
    if (seen == needed) return true;
    if (!HeaderAt(file, at, end, &stream, &h)) return false;
  }
}

// The next offset at or after pos where a stream starts, or end.
std::uint64_t FindStream(FileWindow& file, std::uint64_t pos, std::uint64_t end,
                         const MpegAudioHeader* ref, MpegAudioHeader* first) {
  const int needed = ref ? kHeadersToResume : kHeadersToStart;
  while (end - pos >= 4) {
    const std::size_t block = std::size_t(std::min<std::uint64_t>(kSearchBlock, end - pos));
    const std::uint8_t* p = file.At(pos, block);
    if (p == nullptr) return end;
    const std::uint8_t* sync = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, block));
    if (sync == nullptr) {
      pos += block;
      continue;
    }
    pos += std::uint64_t(sync - p);
    if (StreamStartsAt(file, pos, end, ref, needed, first)) return pos;
    ++pos;
  }
  return end;
}

}  // namespace

OSErr ScanMpegAudioFrames(FileWindow& file, std::uint64_t start, std::uint64_t end, FrameScan* out) {
  FrameScan scan;
  bool haveStream = false;
  bool synced = false;
  std::uint64_t pos = start;
  while (pos < end && end - pos >= 4) {
    MpegAudioHeader h;
    if (synced && HeaderAt(file, pos, end, &scan.format, &h) && h.frameSize <= end - pos) {
      if (scan.frames.empty()) {
        // Sized from the first frame: exact for constant bit rates, close for the others.
        const std::uint64_t estimate = (end - pos) / h.frameSize;
        scan.frames.reserve(std::size_t(std::min<std::uint64_t>(estimate + estimate / 8 + 16, 1u << 22)));
      }
      scan.frames.push_back({pos, h.frameSize});
      pos += h.frameSize;
      continue;
    }
    // A broken frame, the last one cut short, or garbage: look for the stream further on.
    const std::uint64_t from = synced ? pos + 1 : pos;
    pos = FindStream(file, from, end, haveStream ? &scan.format : nullptr, &h);
    if (pos >= end) break;
    if (!haveStream) scan.format = h;
    haveStream = true;
    synced = true;
  }
  if (file.Status() != noErr) return file.Status();
  *out = std::move(scan);
  return noErr;
}

}  // namespace tvx
