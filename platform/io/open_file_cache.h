// The data files a copy reads from, opened when their bytes are needed and kept in a small cache
// of open files, the least recently used closed first: a join of a hundred thousand inputs holds
// a handful of descriptors, and one that reads its inputs in order opens each of them once.
// A file closed and opened again must still be the file first seen (same device, inode and
// size); anything else is a status, never another file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../MacTypes.h"
#include "file_system.h"

namespace tvx {

/// How many files a cache keeps open under a soft limit of softLimit descriptors: a quarter of
/// it, at most 64 (more gains nothing), at least 4 (a copy interleaves a few files at a time).
std::size_t OpenFileCapacity(std::uint64_t softLimit);
/// The same for this process's limit.
std::size_t OpenFileCapacity();

class OpenFileCache {
 public:
  /// Opens a path for reading; FileSystem::OpenForRead unless told otherwise.
  using Opener = std::function<OSErr(const std::string& path, std::unique_ptr<File>* out)>;

  explicit OpenFileCache(FileSystem& system, std::size_t capacity = OpenFileCapacity());
  OpenFileCache(Opener opener, std::size_t capacity);
  OpenFileCache(const OpenFileCache&) = delete;
  OpenFileCache& operator=(const OpenFileCache&) = delete;

  /// Names a file without opening it; the same path gives the same index. expected: the file's
  /// identity when its movie was read, or an unknown one to take what it has when first opened.
  /// open: how to open this file (a door that checks more than the path), passed path as its
  /// name; the cache's own opener when empty.
  std::uint32_t Add(const std::string& path, const FileIdentity& expected = {}, Opener open = {});

  /// The open file of index, opened when it is not (closing the least recently used one when
  /// the cache is full). Valid until the next call of Get. A file that is no longer the one
  /// first seen, or that is gone, is couldNotResolveDataRef; other failures to open as the
  /// opener says (permErr, tmfoErr, ...).
  [[nodiscard]] OSErr Get(std::uint32_t index, File** file);

  /// The file's identity: as expected, or as first opened (all zero before).
  const FileIdentity& Identity(std::uint32_t index) const { return entries_[index].identity; }
  const std::string& Path(std::uint32_t index) const { return entries_[index].path; }
  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }
  /// Files open now, and opened so far (reopens included).
  std::size_t OpenCount() const { return recent_.size(); }
  std::uint64_t Opens() const { return opens_; }

 private:
  struct Entry {
    std::string path;
    FileIdentity identity;  // what the file must be, once known
    Opener open;            // empty: opener_
    std::unique_ptr<File> file;
    std::list<std::uint32_t>::iterator place;  // in recent_, while open
  };

  [[nodiscard]] OSErr Open(std::uint32_t index);

  Opener opener_;
  std::size_t capacity_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::uint32_t> byPath_;
  std::list<std::uint32_t> recent_;  // open files, the most recently used first
  std::uint64_t opens_ = 0;
};

}  // namespace tvx
