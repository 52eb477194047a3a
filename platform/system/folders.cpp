/*
 * Finds the user's Desktop folder from the XDG user-dirs file or the home folder, and makes
 * folders with their parents. HomeFolder feeds DesktopFromUserDirs, which reads the config file
 * and returns an empty string when it has no usable line; DesktopFolder then falls back to Desktop
 * under the home folder. DesktopFolder only names the path: it neither checks that the folder
 * exists nor makes it, which is left to a MakeFolders call.
 */
#include "folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "../io/file_system.h"

namespace tvx {

namespace {

// HOME wins when non-empty, then the password entry of the real user, then "/".
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// XDG_DESKTOP_DIR from user-dirs.dirs: lines XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute
// path in double quotes; "$HOME/" alone means the home folder itself.
std::string DesktopFromUserDirs(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      configHome && *configHome == '/' ? std::string(configHome) : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line, found;
  while (std::getline(in, line)) {
    const std::string::size_type start = line.find_first_not_of(" \t");
    // Blank lines and lines whose first non-blank character is "#" are skipped.
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string key = "XDG_DESKTOP_DIR=";
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Only "$HOME" or "${HOME}" followed by "/" or the end of the value expands; any other value
    // must already be absolute to count.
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
}  // namespace

OSErr MakeFolders(const std::string& path) {
  struct stat st{};
  // A file in the way gives notAFileErr; an existing directory succeeds at once.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? noErr : notAFileErr;
  const std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0)
    if (OSErr err = MakeFolders(path.substr(0, slash))) return err;
  // EEXIST covers a folder made elsewhere between the stat and the mkdir.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return StatusFromErrno(errno);
  return noErr;
}

std::string DesktopFolder() {
  const std::string home = HomeFolder();
  std::string desktop = DesktopFromUserDirs(home);
  // When home is "/", the result is "/Desktop", not "//Desktop".
  if (desktop.empty()) desktop = (home == "/" ? "" : home) + "/Desktop";
  return desktop;
}

}  // namespace tvx
