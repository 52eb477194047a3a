// Copies byte ranges of source files into an output file: in large blocks, with the kernel's
// copy where it works and a bounded buffer otherwise, joining ranges that continue each other,
// opening sources when their bytes are needed (a few at a time, however many there are), and
// leaving holes of sparse sources as holes. Where source and
// destination share a file system, a long run goes to the kernel as a block-aligned middle,
// which a file system that shares blocks (XFS reflink, Btrfs) shares instead of copying.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../MacTypes.h"
#include "../../io/file_system.h"
#include "../../io/open_file_cache.h"

namespace tvx {

class CopyProgress;

struct CopyStats {
  std::uint64_t kernelBytes = 0;    // copied by the kernel
  std::uint64_t bufferedBytes = 0;  // copied through the buffer
  std::uint64_t holeBytes = 0;      // holes of sparse sources, left unwritten
};

class MediaCopier {
 public:
  /// destination: an open file of system; progress may be null.
  MediaCopier(FileSystem& system, File& destination, CopyProgress* progress);
  MediaCopier(const MediaCopier&) = delete;
  MediaCopier& operator=(const MediaCopier&) = delete;
  ~MediaCopier();

  /// Names a source, opened when its bytes are first copied: the same path gives the same index.
  /// expected: the file's identity when its movie was read (see OpenFileCache::Add). followed:
  /// the file was reached by following a data reference, and is opened only as media
  /// (OpenDataFile), however often it is opened again.
  [[nodiscard]] OSErr AddSource(const std::string& path, std::uint32_t* index,
                                const FileIdentity& expected = {}, bool followed = false);
  /// Copies [offset, offset + size) of a source to destinationOffset. Ranges that continue the
  /// previous one in both files are joined, so the copy may happen on a later call or in
  /// Finish(). A source too short gives eofErr, a read error ioErr, one that cannot be opened
  /// what OpenFileCache::Get says.
  [[nodiscard]] OSErr Copy(std::uint32_t source, std::uint64_t offset, std::uint64_t size,
                           std::uint64_t destinationOffset);
  /// Copies what is still pending.
  [[nodiscard]] OSErr Finish();

  const CopyStats& stats() const { return stats_; }
  /// Off: always copy through the buffer (to compare the two paths).
  void UseKernelCopy(bool use) { kernelAllowed_ = use; }
  /// The open source files (for checks of the descriptor bound).
  const OpenFileCache& files() const { return files_; }

 private:
  struct Source {
    bool seen = false;       // opened once: what follows is known
    std::uint64_t size = 0;
    bool sparse = false;     // has holes: copy only its data
    bool kernelCopy = true;  // the kernel's copy still worth trying
    std::uint64_t device = 0;
  };
  struct Pending {
    std::uint32_t source = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t destinationOffset = 0;
  };

  [[nodiscard]] OSErr OpenSource(std::uint32_t index, File** file);
  [[nodiscard]] OSErr TransferPending();
  [[nodiscard]] OSErr Transfer(const Pending& p);
  void Copied(std::uint64_t bytes);
  [[nodiscard]] OSErr CopyData(Source& src, File& file, std::uint64_t offset, std::uint64_t size,
                               std::uint64_t to);
  [[nodiscard]] OSErr CopyRun(Source& src, File& file, std::uint64_t offset, std::uint64_t size,
                              std::uint64_t to);
  std::uint64_t SharingBlock(const Source& src);
  [[nodiscard]] OSErr CopyBuffered(File& file, std::uint64_t offset, std::uint64_t size,
                                   std::uint64_t to);
  [[nodiscard]] OSErr Gather(const Pending& p, File& file);
  [[nodiscard]] OSErr FlushGathered();

  FileSystem& system_;
  File& destination_;
  CopyProgress* progress_;
  OpenFileCache files_;     // by source index
  std::vector<Source> sources_;
  Pending pending_;
  // Buffers grow with the copy, up to their bounds (see Grow in the source).
  std::unique_ptr<char[]> buffer_;
  std::size_t bufferCapacity_ = 0;
  // Small pieces (a few bytes each when every sample is its own edit) are gathered here and
  // written together, their bytes taken from a window read ahead in the source: one system
  // call each would cost more than the bytes.
  std::unique_ptr<char[]> gathered_;
  std::size_t gatheredCapacity_ = 0;
  std::size_t gatheredSize_ = 0;
  std::uint64_t gatheredAt_ = 0;  // destination offset of gathered_[0]
  std::unique_ptr<char[]> window_;
  std::size_t windowCapacity_ = 0;
  std::uint32_t windowSource_ = 0;
  std::uint64_t windowAt_ = 0;
  std::size_t windowSize_ = 0;  // 0: nothing read
  // How much to read: grows while windows serve several pieces, shrinks while each serves one,
  // so that pieces in random order cost a short read each, not a long one.
  std::size_t windowWant_ = 0;
  std::uint32_t windowHits_ = 0;
  CopyStats stats_;
  bool kernelAllowed_ = true;
  bool destinationKnown_ = false;
  std::uint64_t destinationDevice_ = 0;
  std::uint64_t destinationBlock_ = 0;  // 0: no block-aligned split
};

}  // namespace tvx
