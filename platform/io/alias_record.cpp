/*
 * Reads and writes Mac OS alias records held as byte vectors. ParseAliasRecord reads the fixed
 * fields at the alias_layout offsets, then the tagged fields, into an AliasRecord.
 * AliasPathComponents and AliasAbsolutePath turn that record into POSIX path parts.
 * BuildAliasRecord goes the other way: it normalises the target with PathComponents, counts levels
 * with LevelsBetween, writes the fixed part and appends the folder, colon-path and POSIX-path tags
 * under volume "/".
 */
#include "alias_record.h"

#include <algorithm>
#include <string_view>

#include "byte_reader.h"
#include "byte_writer.h"

namespace tvx {
namespace {

// Reading.
// A Pascal string in a fixed field of 1 + capacity bytes.
std::string ReadFixedPascal(const std::uint8_t* field, std::size_t capacity) {
  // The length byte is clamped to capacity, so a corrupt length of 200 in the 27-byte volume field
  // reads only 27 bytes.
  std::size_t length = std::min<std::size_t>(field[0], capacity);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

// Empty parts are dropped, so "a::b:" gives {"a", "b"} and an empty string gives no parts. The
// loop ends once start passes the string's end.
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= s.size()) {
    std::string::size_type end = s.find(separator, start);
    if (end == std::string::npos) end = s.size();
    if (end > start) parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "Volume:dir:file" without the volume, as components.
std::vector<std::string> ColonComponents(const AliasRecord& alias) {
  // The exact "volumeName:" prefix is dropped when it matches; otherwise everything up to the
  // first colon is dropped. With volume "/", "/:home:me:a.mov" leaves "home:me:a.mov". A path with
  // no colon yields nothing.
  std::string rest = alias.colonPath;
  if (!alias.volumeName.empty() && rest.compare(0, alias.volumeName.size() + 1,
                                                alias.volumeName + ":") == 0)
    rest = rest.substr(alias.volumeName.size() + 1);
  else if (std::string::size_type colon = rest.find(':'); colon != std::string::npos)
    rest = rest.substr(colon + 1);
  else
    return {};
  return Split(rest, ':');
}

// Writing.
constexpr char kRootVolumeName[] = "/";

// Longest prefix of s that fits max bytes without splitting a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  // s is longer than max, so s[n] is the first byte left out. Backing up while it is a
  // continuation byte (10xxxxxx) cuts before a lead byte: "é" (two bytes) with max 1 gives an
  // empty prefix.
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// A Pascal string in a fixed field of fieldSize bytes (length byte included), zero-padded.
void WriteFixedPascal(ByteWriter& w, std::string_view s, std::size_t fieldSize) {
  // Every field comes out exactly fieldSize bytes, which keeps the later fields at their
  // alias_layout offsets.
  std::string_view text = Utf8Prefix(s, fieldSize - 1);
  w.U8(std::uint8_t(text.size()));
  w.Bytes(text.data(), text.size());
  w.Zeros(fieldSize - 1 - text.size());
}

// After an odd length a zero byte keeps the next tag on an even offset; ParseAliasRecord skips
// that byte again.
void Tag(ByteWriter& w, std::int16_t tag, std::string_view value) {
  w.U16(std::uint16_t(tag));
  w.U16(std::uint16_t(value.size()));
  w.Bytes(value.data(), value.size());
  if (value.size() % 2 != 0) w.U8(0);
}

// Mac names cannot hold ':', the colon path's separator; the Finder shows a POSIX ':' as '/'.
std::string MacName(const std::string& posixName) {
  std::string name = posixName;
  std::replace(name.begin(), name.end(), ':', '/');
  return name;
}

}  // namespace

bool ParseAliasRecord(const std::vector<std::uint8_t>& bytes, AliasRecord* out) {
  if (bytes.size() < alias_layout::kFixedSize) return false;
  ByteReader r(bytes.data(), bytes.size());
  std::uint16_t recordSize = 0;
  if (!r.Skip(alias_layout::kRecordSize) || !r.Read(recordSize)) return false;
  AliasRecord a;
  a.volumeName = ReadFixedPascal(bytes.data() + alias_layout::kVolumeName, 27);
  a.fileName = ReadFixedPascal(bytes.data() + alias_layout::kFileName, 63);
  // The levels are big-endian and read as signed, so 0xFFFF becomes -1.
  a.levelsFrom = std::int16_t((bytes[alias_layout::kLevelsFrom] << 8) | bytes[alias_layout::kLevelsFrom + 1]);
  a.levelsTo = std::int16_t((bytes[alias_layout::kLevelsTo] << 8) | bytes[alias_layout::kLevelsTo + 1]);

  // The tagged fields run to the record's own size when that is plausible.
  std::size_t end = bytes.size();
  // Only a record size from 150 up to just below the buffer's length bounds the tags; any other
  // value leaves the whole buffer to them.
  if (recordSize >= alias_layout::kFixedSize && recordSize < end) end = recordSize;
  ByteReader tags(bytes.data() + alias_layout::kFixedSize, end - alias_layout::kFixedSize);
  while (tags.Remaining() >= 4) {
    std::int16_t tag = 0;
    std::uint16_t length = 0;
    if (!tags.Read(tag, length) || tag == kAliasTagEnd) break;
    const std::uint8_t* data = nullptr;
    // The walk stops at a cut header, the end tag or a value longer than what is left. Fields read
    // so far are kept and the call still succeeds. Unknown tags are passed over, and a repeated
    // tag overwrites the earlier value.
    if (!tags.Bytes(length, data)) break;
    std::string value(reinterpret_cast<const char*>(data), length);
    if (tag == kAliasTagFolderName) a.parentName = value;
    if (tag == kAliasTagColonPath) a.colonPath = value;
    if (tag == kAliasTagPosixPath) a.posixPath = value;
    if (length % 2 != 0 && !tags.Skip(1)) break;
  }
  *out = std::move(a);
  return true;
}

std::vector<std::string> AliasPathComponents(const AliasRecord& alias) {
  // The POSIX path is split on '/' with "." and ".." left as they are. Failing that, the colon
  // path is used without its volume. Last come the folder and file names, at most two parts.
  if (!alias.posixPath.empty()) return Split(alias.posixPath, '/');
  if (!alias.colonPath.empty()) {
    std::vector<std::string> parts = ColonComponents(alias);
    if (!parts.empty()) return parts;
  }
  std::vector<std::string> parts;
  if (!alias.parentName.empty()) parts.push_back(alias.parentName);
  if (!alias.fileName.empty()) parts.push_back(alias.fileName);
  return parts;
}

std::string AliasAbsolutePath(const AliasRecord& alias) {
  // Tag 18 is used only when it is absolute; otherwise "/:home:me:a.mov" with volume "/" gives
  // "/home/me/a.mov".
  if (!alias.posixPath.empty() && alias.posixPath[0] == '/') return alias.posixPath;
  if (alias.colonPath.empty()) return {};
  std::vector<std::string> parts = ColonComponents(alias);
  if (parts.empty()) return {};
  std::string path;
  for (const std::string& p : parts) path += "/" + p;
  return path;
}


std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  // ".." pops the last kept part and does nothing at the root, so "/a/./b/../c" gives {"a", "c"}
  // and "/.." gives nothing.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = slash + 1;
  }
  return parts;
}

AliasLevels LevelsBetween(const std::string& moviePath, const std::string& targetPath) {
  std::vector<std::string> movie = PathComponents(moviePath);
  std::vector<std::string> target = PathComponents(targetPath);
  // The last component is the file. Only the folders before it are compared from the root to count
  // the ones shared.
  std::size_t movieDirs = movie.empty() ? 0 : movie.size() - 1;
  std::size_t targetDirs = target.empty() ? 0 : target.size() - 1;
  std::size_t common = 0;
  while (common < movieDirs && common < targetDirs && movie[common] == target[common]) ++common;
  // Each count includes its starting level, hence n + 1, clamped to 16 bits. Movie
  // "/home/me/m.mov" and target "/home/you/x/a.mov" share one folder, giving from 2 and to 3.
  auto level = [](std::size_t n) { return std::uint16_t(std::min<std::size_t>(n + 1, 0xFFFF)); };
  return {level(movieDirs - common), level(targetDirs - common)};
}

OSErr BuildAliasRecord(const std::string& moviePath, const std::string& targetPath,
                       std::uint32_t targetDate, std::vector<std::uint8_t>* out) {
  std::vector<std::string> parts = PathComponents(targetPath);
  if (parts.empty()) return invalidDataRef;
  const std::string& fileName = parts.back();
  // A file directly under the root gets "/" as its folder. The colon path and fixed fields carry
  // MacName forms, while the POSIX path keeps names unchanged.
  std::string folderName = parts.size() >= 2 ? parts[parts.size() - 2] : kRootVolumeName;
  std::string colonPath = kRootVolumeName;
  std::string posixPath;
  for (const std::string& part : parts) {
    colonPath += ':' + MacName(part);
    posixPath += '/' + part;
  }
  AliasLevels levels = LevelsBetween(moviePath, targetPath);

  std::vector<std::uint8_t> bytes;
  ByteWriter w(&bytes);
  // These writes must keep their order and widths. They put the record size at 4, the volume name
  // at 10, the file name at 50 and the levels at 130 and 132, and the tags start at 150.
  w.U32(0);            // application's own type
  w.U16(0);            // record size, patched below
  w.U16(2);            // version
  w.U16(0);            // kind: file
  WriteFixedPascal(w, kRootVolumeName, 28);
  w.U32(0);            // volume creation date: unknown
  w.U16(0x482B);       // volume signature 'H+'
  w.U16(0);            // volume type: fixed disk
  w.U32(0);            // parent folder ID: none on this file system
  WriteFixedPascal(w, MacName(fileName), 64);
  w.U32(0);            // file ID
  w.U32(targetDate);   // file creation date
  w.U32(0);            // file type
  w.U32(0);            // creator
  w.U16(levels.from);
  w.U16(levels.to);
  w.U32(0);            // volume attributes
  w.U16(0);            // volume file system ID
  w.Zeros(10);         // reserved
  Tag(w, kAliasTagFolderName, MacName(folderName));
  Tag(w, kAliasTagColonPath, colonPath);
  Tag(w, kAliasTagPosixPath, posixPath);
  w.U16(std::uint16_t(kAliasTagEnd));
  w.U16(0);
  // The record size and Tag's lengths are 16-bit fields, so larger records or paths are refused,
  // and out is left untouched.
  if (bytes.size() > 0xFFFF || colonPath.size() > 0xFFFF || posixPath.size() > 0xFFFF)
    return invalidDataRef;
  w.PatchU16(alias_layout::kRecordSize, std::uint16_t(bytes.size()));
  *out = std::move(bytes);
  return noErr;
}

}  // namespace tvx
