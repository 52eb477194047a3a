// Files for samples the engine rewrites (chapter text converted, parameter sets carried over a
// seam, silent packets), made in the run's file system and closed with the ScratchFiles. A data
// reference names each by the path its file system gives it, so the copy takes those samples
// like any other.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../MacTypes.h"
#include "file_system.h"

namespace tvx {

class ScratchFiles {
 public:
  explicit ScratchFiles(FileSystem& system) : system_(system) {}
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  FileSystem& system() const { return system_; }
  /// A new empty file, which stays this object's, and the path that opens it while it lives.
  [[nodiscard]] OSErr Create(File** file, std::string* path);

 private:
  FileSystem& system_;
  std::vector<std::unique_ptr<File>> files_;
};

}  // namespace tvx
