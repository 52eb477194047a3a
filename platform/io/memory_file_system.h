// A file system in memory for tests, which can be told to fail the way disks fail: full after so
// many bytes, an I/O error on a given read, a file that ends early, a rename or a flush refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_system.h"

namespace tvx {

struct InjectedFaults {
  std::int64_t diskFullAfter = -1;  // bytes that may still be written; -1 without limit
  int failRead = 0;                 // the nth read from now (1 = the next) fails with ioErr
  int shortRead = 0;                // the nth read from now returns half of what it asked for
  bool failRename = false;          // committing a temporary fails
  bool failSync = false;            // flushing fails with ioErr
};

class MemoryFileSystem final : public FileSystem {
 public:
  struct Node {
    FileKind kind = FileKind::kRegular;
    std::vector<std::uint8_t> bytes;
    std::uint32_t mode = 0644;
    std::string target;  // of a symbolic link
    std::uint64_t inode = 0;
  };

  InjectedFaults faults;
  // What went through so far, to place a fault at a given point of a known run.
  int reads = 0;
  std::uint64_t bytesWritten = 0;

  void Put(const std::string& path, std::vector<std::uint8_t> bytes, FileKind kind = FileKind::kRegular);
  /// Copies a file of the real disk in, under the same path.
  [[nodiscard]] bool Load(const std::string& path);
  void Link(const std::string& path, const std::string& target);
  bool Exists(const std::string& path) const { return nodes_.count(path) > 0; }
  const std::vector<std::uint8_t>* Bytes(const std::string& path) const;
  /// Every path, including temporaries still on the "disk".
  std::vector<std::string> Paths() const;

  [[nodiscard]] OSErr OpenForRead(const std::string& path, std::unique_ptr<File>* out) override;
  [[nodiscard]] OSErr OpenForUpdate(const std::string& path, std::unique_ptr<File>* out) override;
  [[nodiscard]] OSErr OpenStream(const std::string& path, std::unique_ptr<File>* out) override;
  [[nodiscard]] OSErr CreateTemporary(const std::string& folder,
                                      std::unique_ptr<File>* out) override;
  [[nodiscard]] OSErr CommitTemporary(File& temporary, const std::string& destination) override;
  void DiscardTemporary(std::unique_ptr<File> temporary) override;
  [[nodiscard]] OSErr CreateScratch(std::unique_ptr<File>* out, std::string* path) override;
  [[nodiscard]] OSErr CopyRange(File& from, std::uint64_t offset, File& to, std::uint64_t at,
                                std::uint64_t size, std::uint64_t* copied) override;
  [[nodiscard]] OSErr Remove(const std::string& path) override;
  [[nodiscard]] OSErr Stat(const std::string& path, FileStatus* status,
                           bool follow = true) override;
  [[nodiscard]] OSErr ReadLink(const std::string& path, std::string* target) override;
  [[nodiscard]] OSErr CopyOwnership(File& file, const FileStatus& from) override;

  // Used by the files it opens.
  void Forget(const std::string& path) { nodes_.erase(path); }
  [[nodiscard]] OSErr Read(Node& node, std::uint64_t offset, void* data, std::size_t size,
                           std::size_t* got);
  [[nodiscard]] OSErr Write(Node& node, std::uint64_t offset, const void* data, std::size_t size);

 private:
  [[nodiscard]] OSErr Open(const std::string& path, std::unique_ptr<File>* out);
  std::string Follow(const std::string& path) const;

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  int temporaries_ = 0;
  int scratches_ = 0;
  std::uint64_t inodes_ = 0;
  std::shared_ptr<Node> NewNode();
};

}  // namespace tvx
