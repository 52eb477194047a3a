/*
 * Keeps one entry per path in a vector, with a path-to-index map so a repeated Add gives the same
 * index, and a recency list of open indices. Each open entry stores its iterator into that list,
 * so Get moves it to the front in constant time and Open closes the file at the back. An entry's
 * identity is fixed at Add or at its first open and checked at every reopen.
 */
#include "open_file_cache.h"

#include <sys/resource.h>

#include <algorithm>

namespace tvx {

namespace {
constexpr std::size_t kFewest = 4;
constexpr std::size_t kMost = 64;
}  // namespace

std::size_t OpenFileCapacity(std::uint64_t softLimit) {
  // Soft limit 256 gives 64; 1024 gives 256, clamped to 64; 10 gives 2, raised to 4.
  return std::size_t(std::clamp<std::uint64_t>(softLimit / 4, kFewest, kMost));
}

std::size_t OpenFileCapacity() {
  struct rlimit limit {};
  // A failed query or an unlimited soft limit gets the most, 64.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  return OpenFileCapacity(std::uint64_t(limit.rlim_cur));
}

OpenFileCache::OpenFileCache(FileSystem& system, std::size_t capacity)
    : OpenFileCache([&system](const std::string& path,
                              std::unique_ptr<File>* out) { return system.OpenForRead(path, out); },
                    capacity) {}

OpenFileCache::OpenFileCache(Opener opener, std::size_t capacity)
    : opener_(std::move(opener)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::uint32_t OpenFileCache::Add(const std::string& path, const FileIdentity& expected,
                                 Opener open) {
  // A path seen before keeps its index, and this call's expected identity and opener are ignored.
  auto [it, added] = byPath_.try_emplace(path, std::uint32_t(entries_.size()));
  if (added) {
    Entry& entry = entries_.emplace_back();
    entry.path = path;
    entry.identity = expected;
    entry.open = std::move(open);
  }
  return it->second;
}

OSErr OpenFileCache::Get(std::uint32_t index, File** file) {
  *file = nullptr;
  if (index >= entries_.size()) return paramErr;
  Entry& entry = entries_[index];
  if (entry.file) {
    // splice moves the node without invalidating the iterator stored in the entry.
    recent_.splice(recent_.begin(), recent_, entry.place);
  } else if (OSErr err = Open(index); err != noErr) {
    return err;
  }
  *file = entry.file.get();
  return noErr;
}

OSErr OpenFileCache::Open(std::uint32_t index) {
  // Room first: the descriptor this open needs may be the last one the process has.
  if (recent_.size() >= capacity_) {
    // The eviction happens even if the open below then fails.
    entries_[recent_.back()].file.reset();
    recent_.pop_back();
  }
  Entry& entry = entries_[index];
  std::unique_ptr<File> file;
  OSErr err = (entry.open ? entry.open : opener_)(entry.path, &file);
  ++opens_;
  // A file known to be there that no longer is has gone from under the movie that names it.
  if (err == fnfErr && entry.identity.Known()) return couldNotResolveDataRef;
  if (err != noErr) return err;
  FileStatus status;
  if (err = file->Status(&status); err != noErr) return err;
  const FileIdentity identity = status.Identity();
  if (!entry.identity.Known()) {
    // The size is part of the identity, so a file that grew or shrank after its first open fails
    // every later reopen.
    entry.identity = identity;
  } else if (identity != entry.identity) {
    return couldNotResolveDataRef;  // replaced, or changed since it was read
  }
  entry.file = std::move(file);
  recent_.push_front(index);
  entry.place = recent_.begin();
  return noErr;
}

}  // namespace tvx
