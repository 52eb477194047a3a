// The file system the toolbox's calls read and write through: the machine's, unless a test or a
// fuzz target puts another in its stead (one in memory that fails the way disks fail). The
// calls hand it down to every engine step, which never picks one of its own.
#pragma once

#include "../io/file_system.h"

namespace tvx {

/// What the toolbox's calls use now.
FileSystem& ToolboxFileSystem();

/// Puts system in the machine's stead for the calls that follow; null: the machine's again.
void UseToolboxFileSystem(FileSystem* system);

/// Uses a file system for as long as it lives, then the one before it again.
class ScopedToolboxFileSystem {
 public:
  explicit ScopedToolboxFileSystem(FileSystem& system) : previous_(&ToolboxFileSystem()) {
    UseToolboxFileSystem(&system);
  }
  ScopedToolboxFileSystem(const ScopedToolboxFileSystem&) = delete;
  ScopedToolboxFileSystem& operator=(const ScopedToolboxFileSystem&) = delete;
  ~ScopedToolboxFileSystem() { UseToolboxFileSystem(previous_); }

 private:
  FileSystem* previous_;
};

}  // namespace tvx
