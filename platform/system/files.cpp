// File Manager and Folder Manager calls over POSIX paths.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../Files.h"
#include "../io/file_system.h"

namespace {

// Prefers a non-empty HOME, then the home folder in the password entry of the real user ID, and
// falls back to "/" when neither gives one.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// XDG_DESKTOP_DIR from user-dirs.dirs: lines XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute
// path in double quotes; "$HOME/" alone means the home folder itself.
std::string DesktopFromUserDirs(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // Only a value starting with "/" is taken, so an empty or relative XDG_CONFIG_HOME falls back to
  // .config under the home folder.
  const std::string config =
      configHome && *configHome == '/' ? std::string(configHome) : home + "/.config";
  // A missing or unreadable file leaves the stream failed, so the loop never runs and the empty
  // result tells the caller there is no setting.
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line, found;
  while (std::getline(in, line)) {
    const std::string::size_type start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string key = "XDG_DESKTOP_DIR=";
    // The key must start the line after any blanks; "XDG_DESKTOP_DIR =" with a space before "="
    // does not match.
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // With home /home/u, "$HOME/Desk" becomes "/home/u/Desk"; "$HOMEX" is left as it is and then
    // fails the absolute-path test below.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    else if (value.compare(0, 7, "${HOME}") == 0 && (value.size() == 7 || value[7] == '/'))
      value = home + value.substr(7);
    if (!value.empty() && value[0] == '/') found = value;  // the last valid line wins
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found;
}

// Makes the folder and any missing parents.
OSErr MakeFolders(const std::string& path) {
  struct stat st{};
  // An existing directory ends the recursion with success; anything else at the path is refused,
  // not replaced.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? noErr : notAFileErr;
  const std::string::size_type slash = path.rfind('/');
  // Recursion stops at a child of the root ("/x" has its slash at 0) or at the first part of a
  // relative path, so parents are made outermost first.
  if (slash != std::string::npos && slash > 0)
    if (OSErr err = MakeFolders(path.substr(0, slash))) return err;
  // EEXIST is accepted because the folder may be made by someone else between the stat and the
  // mkdir.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return tvx::StatusFromErrno(errno);
  return noErr;
}

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
void FillUnicodeName(const std::string& name, HFSUniStr255* out) {
  out->length = 0;
  std::size_t i = 0;
  while (i < name.size() && out->length < 255) {
    const auto c = static_cast<unsigned char>(name[i]);
    UInt32 cp = 0xFFFD;
    // Counts continuation bytes from the lead byte's high bits; a stray continuation or a lead of
    // 0xF8 or above gives -1 and becomes U+FFFD, consuming one byte.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence running past the end of the string is not decoded: its lead alone becomes U+FFFD
    // and decoding resumes at the next byte.
    if (extra >= 0 && i + std::size_t(extra) < name.size()) {
      // Example: "é" is C3 A9; extra is 1, the lead keeps its low 5 bits (0x03) and the
      // continuation appends 6 more, giving 0xE9.
      cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(name[i + std::size_t(k)]);
        if ((b & 0xC0) != 0x80) {
          cp = 0xFFFD;
          // Only the lead and the valid continuations before the bad byte are consumed, so the bad
          // byte starts the next character.
          extra = k - 1;
          break;
        }
        cp = (cp << 6) | (b & 0x3F);
      }
    } else {
      extra = 0;
    }
    i += std::size_t(extra) + 1;
    // Example: F0 9F 98 80 decodes to 0x1F600, stored as the pair D83D DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // A pair that would not fit whole within 255 units ends the name instead of leaving half a
      // surrogate.
      if (out->length + 2 > 255) break;
      cp -= 0x10000;
      out->unicode[out->length++] = UInt16(0xD800 + (cp >> 10));
      out->unicode[out->length++] = UInt16(0xDC00 + (cp & 0x3FF));
    } else {
      // Four-byte sequences decoding beyond 0x10FFFF become U+FFFD.
      out->unicode[out->length++] = UInt16(cp > 0xFFFF ? 0xFFFD : cp);
    }
  }
}

}  // namespace

// whichInfo is ignored: every non-null output is filled from one stat, which follows symbolic
// links, so the size is that of a link's target.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap /*whichInfo*/,
                       FSCatalogInfo* catalogInfo, HFSUniStr255* outName, FSSpec* fsSpec,
                       FSRef* parentRef) {
  if (!ref || ref->path.empty()) return fnfErr;
  struct stat st{};
  if (::stat(ref->path.c_str(), &st) != 0) return tvx::StatusFromErrno(errno);
  const std::string path = ref->path;  // ref may alias parentRef
  std::string::size_type slash = path.rfind('/');
  if (catalogInfo) catalogInfo->dataLogicalSize = UInt64(st.st_size);
  if (outName) FillUnicodeName(slash == std::string::npos ? path : path.substr(slash + 1), outName);
  if (fsSpec) fsSpec->path = path;
  // A bare name gets "." as its parent and a child of the root gets "/".
  if (parentRef)
    parentRef->path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return noErr;
}

OSErr FSFindFolder(SInt16 /*vRefNum*/, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  if (!foundRef) return paramErr;
  // Only the Desktop is known; any other folder type is reported as not found.
  if (folderType != kDesktopFolderType) return fnfErr;
  const std::string home = HomeFolder();
  std::string desktop = DesktopFromUserDirs(home);
  // A home of "/" gives "/Desktop" rather than "//Desktop".
  if (desktop.empty()) desktop = (home == "/" ? "" : home) + "/Desktop";
  struct stat st{};
  if (::stat(desktop.c_str(), &st) != 0) {
    // A missing Desktop is made, with its parents, only when the caller asked for it.
    if (!createFolder) return fnfErr;
    if (OSErr err = MakeFolders(desktop)) return err;
  } else if (!S_ISDIR(st.st_mode)) {
    return notAFileErr;
  }
  foundRef->path = desktop;
  return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!ref || !path || maxPathSize == 0) return paramErr;
  // The buffer is emptied first so the not-found and too-long failures still leave a terminated,
  // empty string.
  path[0] = 0;
  if (ref->path.empty()) return fnfErr;
  // The limit counts the terminating zero: a 10-character path needs maxPathSize of at least 11.
  if (ref->path.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, ref->path.c_str(), ref->path.size() + 1);
  return noErr;
}
