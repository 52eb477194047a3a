// An output file written beside its destination and renamed over it only when complete, so a
// failed write never leaves a half-written file in place of a good one. When the rename replaces
// an existing file, the new contents reach the disk first, so that not even a crash can swap a
// good file for one whose data were never written; a new name has nothing to lose, and its data
// go out with the kernel's own writeback (as cp and cat leave theirs) instead of holding up the
// run for the disk.
//
// Destinations as a shell redirection treats them: a symbolic link is written through (the
// temporary goes beside its final target, and the link stays); a replaced file keeps its
// permissions (and, for root, its owner and group); a FIFO or character device receives the
// bytes in order, with no temporary, and so does the regular file that the process's standard
// output is open on, from standard output's offset; a directory, socket or block device is
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../MacTypes.h"
#include "../io/file_system.h"

namespace tvx {

class AtomicFile {
 public:
  explicit AtomicFile(FileSystem& system) : system_(system) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary file unless committed

  /// Prepares to write destination. Statuses: notAFileErr for a destination that cannot take
  /// a file's bytes; permErr, fnfErr, ioErr from the system.
  [[nodiscard]] OSErr Create(const std::string& destination);
  bool IsOpen() const { return file_ != nullptr; }
  /// The file being written (a temporary, or the stream itself); null unless open.
  File* file() const { return file_.get(); }
  FileSystem& system() const { return system_; }
  const std::string& destination() const { return destination_; }
  /// True when the bytes go straight to a FIFO or device, in order only.
  bool IsStream() const { return file_ != nullptr && file_->IsStream(); }
  /// Appends bytes at the current end; dskFulErr or ioErr on failure.
  [[nodiscard]] OSErr Write(const void* data, std::size_t size);
  /// Writes at an absolute offset (for patching a header laid out in advance).
  [[nodiscard]] OSErr WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  std::uint64_t size() const { return size_; }
  /// Flushes (to disk when it replaces a file), closes and renames over the destination.
  [[nodiscard]] OSErr Commit();
  /// Removes the temporary file.
  void Abandon();

 private:
  FileSystem& system_;
  std::unique_ptr<File> file_;
  std::string destination_;  // as given
  std::string target_;       // what is replaced: the destination, or the end of its links
  std::uint64_t size_ = 0;
};

/// The file a path ends at after following its symbolic links (the path itself when it is no
/// link, or does not exist). fnfErr for a loop of links.
[[nodiscard]] OSErr FinalTarget(FileSystem& system, const std::string& path, std::string* target);

}  // namespace tvx
