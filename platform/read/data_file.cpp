#include "data_file.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "../import/mp3_scanner.h"
#include "../io/atom_header.h"
#include "data_ref_resolver.h"

namespace tvx {

namespace {

// Top-level atoms that movie files begin with.
constexpr std::array<OSType, 16> kMovieFileAtoms = {
    FOUR_CHAR_CODE("ftyp"), FOUR_CHAR_CODE("moov"), FOUR_CHAR_CODE("mdat"), FOUR_CHAR_CODE("wide"),
    FOUR_CHAR_CODE("free"), FOUR_CHAR_CODE("skip"), FOUR_CHAR_CODE("pnot"), FOUR_CHAR_CODE("uuid"),
    FOUR_CHAR_CODE("moof"), FOUR_CHAR_CODE("styp"), FOUR_CHAR_CODE("sidx"), FOUR_CHAR_CODE("mfra"),
    FOUR_CHAR_CODE("pdin"), FOUR_CHAR_CODE("meta"), FOUR_CHAR_CODE("junk"), FOUR_CHAR_CODE("PICT"),
};
constexpr OSType kMediaData = FOUR_CHAR_CODE("mdat");

// File systems whose files are the kernel's or a device's, never media: reading them discloses
// the system (environment, keys in memory, hardware state) however regular they look.
constexpr std::array<long, 12> kPseudoFileSystems = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x1cd1,      // devpts
    0xde5e81e4,  // efivarfs
    0x6165676c,  // pstore
};

bool UnderSystemFolder(const std::string& path) {
  for (const char* folder : {"/proc", "/sys", "/dev"}) {
    const std::size_t n = std::char_traits<char>::length(folder);
    if (path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/')) return true;
  }
  return false;
}

// Whether the open file lies where references must never lead: by the name asked for, by the
// name the kernel gives the opened file (after every link), and by its file system.
bool InSystemPlace(File& file, const std::string& path) {
  if (!path.empty() && path[0] == '/' && UnderSystemFolder(NormalizePath(path))) return true;
  const int fd = file.Descriptor();
  if (fd < 0) return false;
  struct statfs fs{};
  if (::fstatfs(fd, &fs) == 0 &&
      std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), long(fs.f_type)) !=
          kPseudoFileSystems.end())
    return true;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;  // no /proc mounted: the name and file system checks stand
  return UnderSystemFolder(std::string(target, std::size_t(n)));
}

// Walks the top-level atoms from the start of the file. A movie file's first atom is one a movie
// file begins with; its media are the payloads of its 'mdat' atoms. The walk stops at the first
// bytes that are no atom (trailing bytes of a cut file).
bool RecognizeMovie(File& file, std::uint64_t fileSize, std::vector<ByteRange>* media,
                    OSErr* status) {
  std::uint64_t offset = 0;
  bool first = true;
  while (fileSize - offset >= 8) {
    std::uint8_t head[32];
    std::size_t got = 0;
    if (OSErr err = file.ReadAt(offset, head, sizeof head, &got); err != noErr) {
      *status = err;
      return false;
    }
    AtomHeader h;
    const std::uint64_t remaining = fileSize - offset;
    const bool whole = DecodeAtomHeader(head, got, remaining, &h) == noErr;
    const OSType type = got >= 8 ? OSType(head[4]) << 24 | OSType(head[5]) << 16 |
                                       OSType(head[6]) << 8 | head[7]
                                 : 0;
    // Media data cut short (a recording that stopped) still holds media up to the end.
    const bool cutMedia = !whole && type == kMediaData && got >= 8;
    if (first) {
      if (!whole && !cutMedia) return false;
      if (std::find(kMovieFileAtoms.begin(), kMovieFileAtoms.end(), type) == kMovieFileAtoms.end())
        return false;
      first = false;
    }
    if (cutMedia) {
      const std::uint32_t header = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                                           std::uint32_t(head[2]) << 8 | head[3];
      const std::uint64_t headerSize = header == 1 ? 16 : 8;
      if (remaining > headerSize) media->push_back({offset + headerSize, remaining - headerSize});
      break;
    }
    if (!whole) break;
    if (h.type == kMediaData && h.PayloadSize() > 0)
      media->push_back({offset + h.headerSize, h.PayloadSize()});
    offset += h.size;
  }
  return !first;
}

OSErr Refused(DataFile* out) {
  *out = DataFile{};
  return couldNotResolveDataRef;
}

}  // namespace

bool DataFile::Holds(std::uint64_t offset, std::uint64_t size) const {
  // The last range starting at or before offset is the only one that can hold it.
  auto after = std::upper_bound(media.begin(), media.end(), offset,
                                [](std::uint64_t at, const ByteRange& r) { return at < r.offset; });
  if (after == media.begin()) return false;
  const ByteRange& r = *std::prev(after);
  const std::uint64_t into = offset - r.offset;
  return into <= r.size && size <= r.size - into;
}

bool RecognizeMedia(File& file, std::uint64_t fileSize, DataFileKind* kind,
                    std::vector<ByteRange>* media, OSErr* status) {
  *status = noErr;
  media->clear();
  if (RecognizeMovie(file, fileSize, media, status)) {
    *kind = DataFileKind::kMovie;
    return true;
  }
  media->clear();
  if (*status != noErr) return false;
  std::uint64_t start = 0, end = 0;
  if (FindMpegAudio(file, fileSize, &start, &end, status)) {
    *kind = DataFileKind::kMpegAudio;
    media->push_back({start, end - start});
    return true;
  }
  return false;
}

OSErr OpenDataFile(FileSystem& system, const std::string& path, DataFile* out, bool namedByUser) {
  *out = DataFile{};
  if (path.empty()) return fnfErr;
  // Non-blocking, and only a regular file: a FIFO or device named by a reference would hang
  // the run or feed the copy endless bytes.
  std::unique_ptr<File> file;
  if (OSErr err = system.OpenForRead(path, &file); err != noErr)
    return err == notAFileErr ? OSErr(couldNotResolveDataRef) : err;
  FileStatus st;
  if (OSErr err = file->Status(&st); err != noErr) return err;
  if (st.kind != FileKind::kRegular) return Refused(out);
  if (!namedByUser && InSystemPlace(*file, path)) return Refused(out);
  DataFileKind kind = DataFileKind::kNamed;
  std::vector<ByteRange> media;
  OSErr status = noErr;
  if (!RecognizeMedia(*file, st.size, &kind, &media, &status))
    return status != noErr ? status : Refused(out);
  out->file = std::move(file);
  out->identity = st.Identity();
  out->kind = kind;
  out->media = std::move(media);
  return noErr;
}

OSErr OpenReferencedFile(FileSystem& system, const DataRef& ref, DataFile* out) {
  *out = DataFile{};
  if (ref.resolvedPath.empty()) return couldNotResolveDataRef;
  if (ref.followed) {
    if (OSErr err = OpenDataFile(system, ref.resolvedPath, out); err != noErr) return err;
    // Replaced, grown or cut since it was checked: not the media the movie was read against.
    if (ref.identity.Known() && !(out->identity == ref.identity)) return Refused(out);
    return noErr;
  }
  std::unique_ptr<File> file;
  if (OSErr err = system.OpenForRead(ref.resolvedPath, &file); err != noErr) return err;
  FileStatus st;
  if (OSErr err = file->Status(&st); err != noErr) return err;
  // The movie's own file may have grown by a save in place; it must still be that file.
  if (ref.identity.Known() && !ref.identity.SameFile(st.Identity())) return Refused(out);
  out->file = std::move(file);
  out->identity = st.Identity();
  out->kind = DataFileKind::kNamed;
  out->media.push_back({0, st.size});
  return noErr;
}

OSErr OutsideMediaStatus(const DataRef& ref) { return ref.followed ? couldNotResolveDataRef : eofErr; }

}  // namespace tvx
