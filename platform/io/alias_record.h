// Mac OS alias records (Alias Manager record version 2; Inside Macintosh: Files) as QuickTime
// stores them in 'alis' data references: the fixed 150-byte part followed by tagged fields. The
// reader and the writer of the record meet here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../MacTypes.h"

namespace tvx {

/// Offsets in the fixed part.
namespace alias_layout {
constexpr std::size_t kRecordSize = 4;     // u16, whole record
constexpr std::size_t kVolumeName = 10;    // Pascal string in 28 bytes
constexpr std::size_t kFileName = 50;      // Pascal string in 64 bytes
constexpr std::size_t kLevelsFrom = 130;   // u16
constexpr std::size_t kLevelsTo = 132;     // u16
constexpr std::size_t kFixedSize = 150;    // tagged fields start here
}  // namespace alias_layout

/// Tags of the variable part.
enum AliasTag : std::int16_t {
  kAliasTagFolderName = 0,
  kAliasTagColonPath = 2,
  kAliasTagPosixPath = 18,
  kAliasTagEnd = -1,
};

/// The fields of a record that locate its target.
struct AliasRecord {
  std::string volumeName;
  std::string fileName;      // the fixed field; at most 63 bytes
  int levelsFrom = -1;       // nlvlFrom: folders from the alias's folder up to the common one
  int levelsTo = -1;         // nlvlTo: folders from the common one down to the target
  std::string parentName;    // tag 0
  std::string colonPath;     // tag 2: "Volume:dir:file"
  std::string posixPath;     // tag 18
};

/// Decodes the record (the 'alis' entry's payload after its version and flags). False when it is
/// too short to hold the fixed part; tagged fields that run past the record are ignored.
[[nodiscard]] bool ParseAliasRecord(const std::vector<std::uint8_t>& bytes, AliasRecord* out);

/// The target as POSIX path components (folders, then the file), from the most complete field.
std::vector<std::string> AliasPathComponents(const AliasRecord& alias);

/// The target's absolute POSIX path from tag 18 or the colon path, or empty.
std::string AliasAbsolutePath(const AliasRecord& alias);

/// Directory levels between a movie and a file it references: up from the movie's folder to the
/// common ancestor, and down from there to the file, each counting the level it starts from
/// (a file beside the movie is 1, 1).
struct AliasLevels {
  std::uint16_t from = 1;
  std::uint16_t to = 1;
};
AliasLevels LevelsBetween(const std::string& moviePath, const std::string& targetPath);

/// The alias record naming targetPath (absolute) as seen from the movie at moviePath (absolute),
/// with targetDate (seconds since 1904) as the file's creation date. The volume is "/", so the
/// colon path reads "/:home:me:a.mov". invalidDataRef when the record cannot hold the path.
[[nodiscard]] OSErr BuildAliasRecord(const std::string& moviePath, const std::string& targetPath,
                                     std::uint32_t targetDate, std::vector<std::uint8_t>* out);

/// The components of an absolute path, with "." and ".." applied and empty ones dropped.
std::vector<std::string> PathComponents(const std::string& path);

}  // namespace tvx
