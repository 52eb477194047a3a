#include "movie_atom_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "../../edit/chapter_list.h"
#include "../../io/atom_types.h"
#include "../../io/byte_writer.h"
#include "../../io/full_atom.h"
#include "../../system/mac_time.h"
#include "track_atom_writer.h"

namespace tvx {
namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
// Headers up to this size compress in well under a millisecond at the smaller level.
constexpr std::size_t kQuickHeaderBytes = std::size_t(64) << 10;

std::uint32_t Clamp32(std::int64_t v) {
  return v < 0 ? 0 : v > std::int64_t(kMax32) ? std::uint32_t(kMax32) : std::uint32_t(v);
}

void WriteMovieHeader(ByteWriter& w, const Movie& m, std::uint64_t now, std::int64_t duration,
                      std::uint32_t nextTrackId, FileFlavour flavour) {
  const std::uint64_t created = m.creationTime != 0 ? m.creationTime : now;
  const std::uint8_t version = VersionToHold({created, now, std::uint64_t(duration)});
  std::size_t box = w.BeginBox(atom::kMvhd);
  w.VersionFlags(version, 0);
  WriteVersioned(w, version, created);
  WriteVersioned(w, version, now);
  w.U32(std::uint32_t(m.timeScale));
  WriteVersioned(w, version, std::uint64_t(duration));
  w.U32(std::uint32_t(m.preferredRate));
  w.U16(std::uint16_t(m.preferredVolume));
  w.Zeros(10);
  WriteMatrix(w, m.matrix);
  if (flavour == FileFlavour::kMpeg4) {
    w.Zeros(24);  // pre_defined in ISO files: no preview, poster or selection
  } else {
    w.U32(Clamp32(m.previewTime));
    w.U32(Clamp32(m.previewDuration));
    w.U32(Clamp32(m.posterTime));
    w.U32(Clamp32(m.selectionTime));
    w.U32(Clamp32(m.selectionDuration));
    w.U32(Clamp32(m.currentTime));
  }
  w.U32(nextTrackId);
  w.EndBox(box);
}

// 'iods' (ISO/IEC 14496-14 5.5): an initial object descriptor without profiles (0xFF: none
// needed, 0xFE: not specified) for the audio and visual streams the movie holds.
void WriteInitialObjectDescriptor(ByteWriter& w, const Movie& m) {
  bool sound = false;
  bool video = false;
  for (const auto& t : m.tracks) {
    sound = sound || t->media.handlerType == FOUR_CHAR_CODE("soun");
    video = video || t->media.handlerType == FOUR_CHAR_CODE("vide");
  }
  std::size_t box = w.BeginBox(atom::kIods);
  w.VersionFlags(0, 0);
  w.U8(0x10);     // MP4_IOD_Tag
  w.U8(7);        // length of what follows
  w.U16(0x004F);  // object descriptor ID 1, no URL, no inline profiles, reserved bits set
  w.U8(0xFF);     // OD profile
  w.U8(0xFF);     // scene profile
  w.U8(sound ? 0xFE : 0xFF);
  w.U8(video ? 0xFE : 0xFF);
  w.U8(0xFF);     // graphics profile
  w.EndBox(box);
}

// The compressor of one level, made when first used and kept for the process.
libdeflate_compressor* Compressor(int level) {
  using Owned = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;
  if (level == 1) {
    static const Owned quicker(libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    return quicker.get();
  }
  static const Owned smaller(libdeflate_alloc_compressor(2), libdeflate_free_compressor);
  return smaller.get();
}

// moov{cmov{dcom 'zlib', cmvd{u32 size, zlib stream of the whole moov}}} (QuickTime File Format,
// compressed movie resources).
OSErr Compress(const std::vector<std::uint8_t>& moov, std::vector<std::uint8_t>* out) {
  if (moov.size() > kMax32) return paramErr;
  // libdeflate writes the zlib stream every reader inflates. Its second level is 2% smaller than
  // zlib's fastest level on sample tables and in well under half its time. Where the media copy
  // costs nothing (shared blocks), compressing a long movie's header is most of a join's work:
  // past kQuickHeaderBytes the first level takes 40% less time for a header some 7% larger.
  libdeflate_compressor* compressor = Compressor(moov.size() > kQuickHeaderBytes ? 1 : 2);
  if (compressor == nullptr) return memFullErr;
  // Left unfilled: the compressor writes what is kept, and most of the bound is never touched.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, moov.size());
  const std::unique_ptr<std::uint8_t[]> packed(new (std::nothrow) std::uint8_t[bound]);
  if (packed == nullptr) return memFullErr;
  const std::size_t packedSize =
      libdeflate_zlib_compress(compressor, moov.data(), moov.size(), packed.get(), bound);
  if (packedSize == 0) return memFullErr;
  std::vector<std::uint8_t> bytes;
  ByteWriter w(&bytes);
  w.Reserve(packedSize + 64);
  std::size_t outer = w.BeginBox(atom::kMoov);
  std::size_t cmov = w.BeginBox(atom::kCmov);
  std::size_t dcom = w.BeginBox(atom::kDcom);
  w.FourCC(FOUR_CHAR_CODE("zlib"));
  w.EndBox(dcom);
  std::size_t cmvd = w.BeginBox(atom::kCmvd);
  w.U32(std::uint32_t(moov.size()));
  w.Bytes(packed.get(), packedSize);
  w.EndBox(cmvd);
  w.EndBox(cmov);
  w.EndBox(outer);
  *out = std::move(bytes);
  return noErr;
}

}  // namespace

OSErr BuildMovieAtom(const Movie& movie, const MovieAtomOptions& options,
                     std::vector<std::uint8_t>* out) {
  if (out == nullptr || movie.timeScale <= 0) return paramErr;
  if (options.chunkOffsets != nullptr) options.chunkOffsets->clear();
  TrackWriteContext context;
  context.options = &options;
  context.movieTimeScale = movie.timeScale;
  context.now = MacTimeNow();
  std::uint32_t nextId = 1;
  for (const auto& t : movie.tracks) context.ids[t.get()] = nextId++;

  // The header comes first and holds the longest track's duration, so the durations are
  // worked out before anything is written; the tracks then go straight into one buffer, sized
  // once for all of them.
  std::int64_t duration = 0;
  const UserData& userData = options.userData != nullptr ? *options.userData : movie.userData;
  std::size_t bound = 4096 + UserDataSize(userData);
  for (const auto& t : movie.tracks) {
    // A track that cannot be written fails below, with the status and in the order it always had.
    std::int64_t trackDuration = 0;
    if (WrittenTrackDuration(*t, context, &trackDuration) == noErr)
      duration = std::max(duration, trackDuration);
    bound += TrackAtomSizeBound(*t);
  }
  std::vector<std::uint8_t> bytes;
  ByteWriter w(&bytes);
  w.Reserve(bound);
  std::size_t moov = w.BeginBox(atom::kMoov);
  WriteMovieHeader(w, movie, context.now, duration, nextId, options.flavour);
  if (options.flavour == FileFlavour::kMpeg4) WriteInitialObjectDescriptor(w, movie);
  for (const auto& t : movie.tracks) {
    std::int64_t trackDuration = 0;
    if (OSErr err = WriteTrackAtom(w, *t, context, &trackDuration); err != noErr) return err;
  }
  if (options.flavour == FileFlavour::kQuickTime) {
    WriteUserData(w, userData);
  } else {
    // ISO files carry no QuickTime annotations; the Nero chapter list is theirs.
    UserData chapters;
    for (const UserDataItem& item : userData.items)
      if (IsChapterList(item.type)) chapters.items.push_back(item);
    WriteUserData(w, chapters);
  }
  if (bytes.size() > kMax32) return paramErr;
  w.EndBox(moov);

  if (options.compress && options.flavour == FileFlavour::kQuickTime) return Compress(bytes, out);
  *out = std::move(bytes);
  return noErr;
}

OSErr CompressMovieAtom(const std::vector<std::uint8_t>& moov, std::vector<std::uint8_t>* out) {
  return Compress(moov, out);
}

bool ShiftChunkOffsets(const std::vector<ChunkOffsetTable>& tables, std::uint64_t by,
                       std::vector<std::uint8_t>* moov) {
  // Checked whole before anything changes.
  for (const ChunkOffsetTable& t : tables) {
    const std::size_t entry = t.wide ? 8 : 4;
    if (t.at > moov->size() || t.count > (moov->size() - t.at) / entry) return false;
    for (std::uint32_t k = 0; k < t.count; ++k) {
      const std::uint8_t* p = moov->data() + t.at + std::size_t(k) * entry;
      const std::uint64_t limit = t.wide ? UINT64_MAX : kMax32;
      if ((t.wide ? LoadBigEndian64(p) : LoadBigEndian32(p)) > limit - by) return false;
    }
  }
  for (const ChunkOffsetTable& t : tables) {
    std::uint8_t* p = moov->data() + t.at;
    for (std::uint32_t k = 0; k < t.count; ++k) {
      if (t.wide) {
        StoreBigEndian64(p, LoadBigEndian64(p) + by);
        p += 8;
      } else {
        StoreBigEndian32(p, std::uint32_t(LoadBigEndian32(p) + by));
        p += 4;
      }
    }
  }
  return true;
}

}  // namespace tvx
