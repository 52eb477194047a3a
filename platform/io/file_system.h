// The engine's one door to files, in the spirit of ninja's DiskInterface: every reader and
// writer opens, reads, writes, copies, flushes and renames through a FileSystem, so the POSIX
// calls, their retry loops and their errno mapping live in one place, and tests can put an
// in-memory file system with injected faults in its stead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../MacTypes.h"

namespace tvx {

enum class FileKind : std::uint8_t {
  kMissing,
  kRegular,
  kDirectory,
  kCharDevice,
  kBlockDevice,
  kFifo,
  kSocket,
  kSymlink,  // only from Stat(..., follow = false)
  kOther,
};

/// Which file an open file is: the same device and inode, and the size it had when it was checked.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool Known() const { return device != 0 || inode != 0; }
  bool SameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const FileIdentity& other) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::kMissing;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t blockSize = 0;  // of the file system holding an open file; 0 when unknown
  FileIdentity Identity() const { return {device, inode, size}; }
};

/// An open file. Reads and writes are whole: short counts and interruptions are retried inside,
/// so a caller sees either every byte, the end of the file, or a status.
class File {
 public:
  virtual ~File() = default;
  /// Reads up to size bytes at offset; *got is less than size only at the end of the file.
  [[nodiscard]] virtual OSErr ReadAt(std::uint64_t offset, void* data, std::size_t size,
                                     std::size_t* got) = 0;
  /// Writes every byte at offset (streams ignore the offset and append); dskFulErr, ioErr, ...
  [[nodiscard]] virtual OSErr WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  [[nodiscard]] virtual OSErr Status(FileStatus* status) = 0;
  /// Flushes the file's data to the disk.
  [[nodiscard]] virtual OSErr Sync() = 0;
  [[nodiscard]] virtual OSErr Truncate(std::uint64_t size) = 0;
  /// The start of the next data at or after offset, and the end of that data (the next hole);
  /// both equal the file's size past its last data. Files without holes report [offset, size).
  [[nodiscard]] virtual OSErr DataAt(std::uint64_t offset, std::uint64_t* dataStart,
                                     std::uint64_t* dataEnd) = 0;
  /// True for a stream (FIFO, character device): written in order, never read back or sought.
  virtual bool IsStream() const { return false; }
  /// The descriptor of a POSIX file, -1 elsewhere (for the kernel's copy).
  virtual int Descriptor() const { return -1; }

  /// ReadAt that must fill the buffer: the end of the file before that is eofErr.
  [[nodiscard]] OSErr ReadExactly(std::uint64_t offset, void* data, std::size_t size);
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing regular file for reading, without waiting on a FIFO or device: anything
  /// but a regular file is notAFileErr. fnfErr, permErr, ioErr as the system says.
  [[nodiscard]] virtual OSErr OpenForRead(const std::string& path, std::unique_ptr<File>* out) = 0;
  /// Opens an existing regular file for reading and writing (in-place updates).
  [[nodiscard]] virtual OSErr OpenForUpdate(const std::string& path,
                                            std::unique_ptr<File>* out) = 0;
  /// Opens a FIFO or character device to write a stream to it.
  [[nodiscard]] virtual OSErr OpenStream(const std::string& path, std::unique_ptr<File>* out) = 0;
  /// When `destination` (as Stat found it) is the regular file this process's standard output
  /// is open on (a shell's "> file" or ">> file"), a stream that writes it in order from
  /// standard output's own offset, as a redirection does; else null.
  virtual std::unique_ptr<File> StandardOutputStream(const FileStatus& destination) {
    (void)destination;
    return nullptr;
  }
  /// Creates a temporary file in folder, nameless where the file system allows it.
  [[nodiscard]] virtual OSErr CreateTemporary(const std::string& folder,
                                              std::unique_ptr<File>* out) = 0;
  /// Gives a temporary from CreateTemporary the name destination, replacing what is there in
  /// one step. On failure the temporary is still the caller's to discard.
  [[nodiscard]] virtual OSErr CommitTemporary(File& temporary, const std::string& destination) = 0;
  /// Closes a temporary and removes anything of it from the disk.
  virtual void DiscardTemporary(std::unique_ptr<File> temporary) = 0;
  /// A new empty file for samples the engine rewrites, gone with the File; while that is open,
  /// OpenForRead(*path) opens it again (a data reference names it by that path).
  [[nodiscard]] virtual OSErr CreateScratch(std::unique_ptr<File>* out, std::string* path) = 0;
  /// Copies size bytes inside the kernel, without a round trip through memory. *copied says how
  /// much went (possibly less); featureUnsupported when this pair of files needs plain reads and
  /// writes (the caller falls back to them).
  [[nodiscard]] virtual OSErr CopyRange(File& from, std::uint64_t offset, File& to,
                                        std::uint64_t at, std::uint64_t size,
                                        std::uint64_t* copied) = 0;
  [[nodiscard]] virtual OSErr Remove(const std::string& path) = 0;
  /// What is at path; kind kMissing (and noErr) when nothing is. follow = false looks at a
  /// symbolic link itself.
  [[nodiscard]] virtual OSErr Stat(const std::string& path, FileStatus* status,
                                   bool follow = true) = 0;
  /// The target of a symbolic link, as stored.
  [[nodiscard]] virtual OSErr ReadLink(const std::string& path, std::string* target) = 0;
  /// Gives a file the permission bits, and (where allowed) the owner and group, of another.
  [[nodiscard]] virtual OSErr CopyOwnership(File& file, const FileStatus& from) = 0;
};

/// The machine's file system.
FileSystem& RealFileSystem();
/// The same, with temporaries that have a name from the start, as on file systems without
/// nameless files (to test that path).
FileSystem& RealFileSystemWithNamedTemporaries();
/// A File over a descriptor the caller keeps open and closes.
std::unique_ptr<File> BorrowDescriptor(int fd);

/// The one mapping of a failed system call's errno to a status.
[[nodiscard]] OSErr StatusFromErrno(int err);

}  // namespace tvx
