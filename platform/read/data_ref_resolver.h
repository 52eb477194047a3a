// Finds the files that a movie's data references name.
#pragma once

#include <string>

#include "../io/file_system.h"
#include "../model/movie_model.h"

namespace tvx {

/// Self references resolve to moviePath (absolute), the file movieFile. With `resolve`, every
/// other reference is looked for first relative to the movie's folder (alias levels, relative
/// URL), then by its absolute path, and follows only to media (OpenDataFile) whose media hold all
/// of the reference's samples; without it, nothing is checked. False when a reference stays
/// unresolved.
[[nodiscard]] bool ResolveDataRefs(FileSystem& system, Movie* movie, const std::string& moviePath,
                                   const FileIdentity& movieFile, bool resolve);

/// Decodes %XX escapes; malformed escapes are kept as they are.
std::string PercentDecode(const std::string& s);

/// Removes "." and "name/.." components of an absolute path.
std::string NormalizePath(const std::string& path);

}  // namespace tvx
