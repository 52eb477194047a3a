// Names of temporary files that exist on the disk while an output is written (where the file
// system cannot keep a temporary nameless). A signal that ends the run removes them: the
// removal only unlinks paths prepared beforehand, which is safe inside a signal handler.
#pragma once

#include <string>

namespace tvx {

/// Remembers path for removal on a signal; false when the table is full or the path too long.
[[nodiscard]] bool RememberTemporaryName(const std::string& path);
void ForgetTemporaryName(const std::string& path);
/// Unlinks every remembered path. Async-signal-safe.
void RemoveTemporaryNames();

}  // namespace tvx
