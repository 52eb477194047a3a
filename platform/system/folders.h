// Folders of the user's session: the Desktop (as the XDG user directories name it), and making
// a folder with its parents.
#pragma once

#include <string>

#include "../MacTypes.h"

namespace tvx {

/// XDG_DESKTOP_DIR from ${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs, else $HOME/Desktop.
std::string DesktopFolder();
/// Makes the folder and any missing parents; notAFileErr when a file is in the way.
[[nodiscard]] OSErr MakeFolders(const std::string& path);

}  // namespace tvx
