/*
 * Implements the in-memory FileSystem: each path maps to a shared Node holding bytes, kind, mode,
 * link target and an inode number, and each MemoryFile reads and writes its Node through the
 * system's Read and Write, so the injected faults and the counters see every transfer. Opening
 * follows symbolic links first and hands out a file that shares the Node, so committing a
 * temporary moves the same bytes to the new path. Temporaries and scratch files are plain entries
 * under generated names, and the file keeps its name so commit, discard or its destructor can drop
 * that entry.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tvx {
namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem* system, std::shared_ptr<MemoryFileSystem::Node> node)
      : system_(system), node_(std::move(node)) {}
  ~MemoryFile() override {
    // Only the path leaves the map; the Node lives on while any other shared holder keeps it.
    if (!scratchName_.empty()) system_->Forget(scratchName_);
  }

  OSErr ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t* got) override {
    return system_->Read(*node_, offset, data, size, got);
  }
  OSErr WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    // A stream only appends: an offset behind what was already written is paramErr, and any later
    // offset is moved back to the position. After 10 bytes, a write at offset 50 lands at 10.
    if (IsStream()) {
      if (offset < position_) return paramErr;
      offset = position_;
    }
    OSErr err = system_->Write(*node_, offset, data, size);
    // The position moves only on full success, so a partial dskFulErr write leaves it behind the
    // bytes stored.
    if (err == noErr) position_ = offset + size;
    return err;
  }
  OSErr Status(FileStatus* status) override {
    *status = FileStatus{};
    status->kind = node_->kind;
    status->size = node_->bytes.size();
    status->mode = node_->mode;
    status->inode = node_->inode;
    return noErr;
  }
  OSErr Sync() override { return system_->faults.failSync ? OSErr(ioErr) : OSErr(noErr); }
  OSErr Truncate(std::uint64_t size) override {
    // Growing goes through Write, so the zeros count against diskFullAfter and bytesWritten;
    // shrinking counts nothing.
    if (size > node_->bytes.size()) {
      const std::vector<std::uint8_t> zeros(size - node_->bytes.size(), 0);
      return system_->Write(*node_, node_->bytes.size(), zeros.data(), zeros.size());
    }
    node_->bytes.resize(size);
    return noErr;
  }
  OSErr DataAt(std::uint64_t offset, std::uint64_t* dataStart, std::uint64_t* dataEnd) override {
    const std::uint64_t size = node_->bytes.size();
    *dataStart = std::min(offset, size);
    *dataEnd = size;
    return noErr;
  }
  bool IsStream() const override {
    return node_->kind == FileKind::kFifo || node_->kind == FileKind::kCharDevice;
  }

  MemoryFileSystem* system_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  std::string temporaryName_;
  std::string scratchName_;  // removed with the file
  std::uint64_t position_ = 0;
};

}  // namespace

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode() {
  auto node = std::make_shared<Node>();
  // Pre-increment starts inodes at 1, so with device 0 FileIdentity::Known still holds for every
  // node.
  node->inode = ++inodes_;
  return node;
}

void MemoryFileSystem::Put(const std::string& path, std::vector<std::uint8_t> bytes, FileKind kind) {
  auto node = NewNode();
  node->kind = kind;
  node->bytes = std::move(bytes);
  // Replaces any node already at path with a new inode, so an OpenFileCache entry that saw the old
  // one finds a different identity.
  nodes_[path] = std::move(node);
}

bool MemoryFileSystem::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Put(path, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
  return true;
}

void MemoryFileSystem::Link(const std::string& path, const std::string& target) {
  auto node = NewNode();
  node->kind = FileKind::kSymlink;
  node->target = target;
  nodes_[path] = std::move(node);
}

const std::vector<std::uint8_t>* MemoryFileSystem::Bytes(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : &it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : nodes_) paths.push_back(path);
  return paths;
}

std::string MemoryFileSystem::Follow(const std::string& path) const {
  std::string at = path;
  // At most 8 hops; after that the path reached is returned even if it is still a link, so a loop
  // ends here and Open then sees a kSymlink, which is notAFileErr.
  for (int hops = 0; hops < 8; ++hops) {
    auto it = nodes_.find(at);
    if (it == nodes_.end() || it->second->kind != FileKind::kSymlink) return at;
    const std::string& target = it->second->target;
    if (!target.empty() && target[0] == '/') {
      at = target;
    } else {
      const std::string::size_type slash = at.rfind('/');
      // A relative target replaces the last component: "/a/link" to "b" gives "/a/b"; a path
      // without a slash is replaced whole.
      at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
  }
  return at;
}

OSErr MemoryFileSystem::Read(Node& node, std::uint64_t offset, void* data, std::size_t size,
                             std::size_t* got) {
  *got = 0;
  ++reads;
  // The countdown runs on each read and fires once: failRead = 2 lets the next read through and
  // fails the one after; at 0 it stays inactive.
  if (faults.failRead > 0 && --faults.failRead == 0) return ioErr;
  // Halves the request before the end-of-file check, so a read of 100 bytes gets 50 even far from
  // the end.
  if (faults.shortRead > 0 && --faults.shortRead == 0) size /= 2;
  // At or past the end: got 0 and noErr.
  if (offset >= node.bytes.size()) return noErr;
  *got = std::size_t(std::min<std::uint64_t>(size, node.bytes.size() - offset));
  if (*got > 0) std::memcpy(data, node.bytes.data() + offset, *got);
  return noErr;
}

OSErr MemoryFileSystem::Write(Node& node, std::uint64_t offset, const void* data, std::size_t size) {
  std::size_t allowed = size;
  // diskFullAfter caps the bytes stored and is spent by them: with 10 left, a 16-byte write stores
  // 10 and returns dskFulErr, and the next stores none.
  if (faults.diskFullAfter >= 0)
    allowed = std::size_t(std::min<std::uint64_t>(size, std::uint64_t(faults.diskFullAfter)));
  // Growing the vector zero-fills any gap between the old end and offset.
  if (node.bytes.size() < offset + allowed) node.bytes.resize(offset + allowed);
  if (allowed > 0) std::memcpy(node.bytes.data() + offset, data, allowed);
  if (faults.diskFullAfter >= 0) faults.diskFullAfter -= std::int64_t(allowed);
  bytesWritten += allowed;
  return allowed == size ? noErr : dskFulErr;
}

OSErr MemoryFileSystem::Open(const std::string& path, std::unique_ptr<File>* out) {
  out->reset();
  auto it = nodes_.find(Follow(path));
  if (it == nodes_.end()) return fnfErr;
  // Checked after links are followed, so a link to a regular file opens and anything else,
  // directories included, is notAFileErr.
  if (it->second->kind != FileKind::kRegular) return notAFileErr;
  *out = std::make_unique<MemoryFile>(this, it->second);
  return noErr;
}

OSErr MemoryFileSystem::OpenForRead(const std::string& path, std::unique_ptr<File>* out) {
  return Open(path, out);
}

OSErr MemoryFileSystem::OpenForUpdate(const std::string& path, std::unique_ptr<File>* out) {
  return Open(path, out);
}

OSErr MemoryFileSystem::OpenStream(const std::string& path, std::unique_ptr<File>* out) {
  out->reset();
  auto it = nodes_.find(Follow(path));
  if (it == nodes_.end()) return fnfErr;
  if (it->second->kind != FileKind::kFifo && it->second->kind != FileKind::kCharDevice)
    return notAFileErr;
  *out = std::make_unique<MemoryFile>(this, it->second);
  return noErr;
}

OSErr MemoryFileSystem::CreateTemporary(const std::string& folder, std::unique_ptr<File>* out) {
  // The counter makes each temporary's name unique; the node shows in Paths until it is committed
  // or discarded.
  const std::string name = folder + "/.talvenix-" + std::to_string(++temporaries_);
  auto node = NewNode();
  nodes_[name] = node;
  auto file = std::make_unique<MemoryFile>(this, node);
  file->temporaryName_ = name;
  *out = std::move(file);
  return noErr;
}

OSErr MemoryFileSystem::CreateScratch(std::unique_ptr<File>* out, std::string* path) {
  *path = "/.scratch/" + std::to_string(++scratches_);
  auto node = NewNode();
  nodes_[*path] = node;
  auto file = std::make_unique<MemoryFile>(this, node);
  file->scratchName_ = *path;
  *out = std::move(file);
  return noErr;
}

OSErr MemoryFileSystem::CommitTemporary(File& temporary, const std::string& destination) {
  auto& file = static_cast<MemoryFile&>(temporary);
  // Checked before anything moves, so a refused rename leaves the temporary under its name for the
  // caller to discard.
  if (faults.failRename) return ioErr;
  // The destination now shares the temporary's Node; files still open on the node it replaced keep
  // the old bytes.
  nodes_[destination] = file.node_;
  nodes_.erase(file.temporaryName_);
  // With the name cleared, a later DiscardTemporary of this file leaves the destination in place.
  file.temporaryName_.clear();
  return noErr;
}

void MemoryFileSystem::DiscardTemporary(std::unique_ptr<File> temporary) {
  if (!temporary) return;
  auto& file = static_cast<MemoryFile&>(*temporary);
  if (!file.temporaryName_.empty()) nodes_.erase(file.temporaryName_);
}

OSErr MemoryFileSystem::CopyRange(File&, std::uint64_t, File&, std::uint64_t, std::uint64_t,
                                  std::uint64_t* copied) {
  *copied = 0;
  return featureUnsupported;  // every copy goes through reads and writes, where faults are
}

OSErr MemoryFileSystem::Remove(const std::string& path) {
  return nodes_.erase(path) > 0 ? noErr : fnfErr;
}

OSErr MemoryFileSystem::Stat(const std::string& path, FileStatus* status, bool follow) {
  *status = FileStatus{};
  // follow = false looks up the link node itself, so its kind is kSymlink.
  auto it = nodes_.find(follow ? Follow(path) : path);
  // Nothing there is kMissing with noErr, not fnfErr.
  if (it == nodes_.end()) return noErr;
  status->kind = it->second->kind;
  status->size = it->second->bytes.size();
  status->mode = it->second->mode;
  status->inode = it->second->inode;
  return noErr;
}

OSErr MemoryFileSystem::ReadLink(const std::string& path, std::string* target) {
  // The path is not followed, and anything but a link is paramErr.
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return fnfErr;
  if (it->second->kind != FileKind::kSymlink) return paramErr;
  *target = it->second->target;
  return noErr;
}

OSErr MemoryFileSystem::CopyOwnership(File& file, const FileStatus& from) {
  // Only the mode is copied; nodes keep no owner or group.
  static_cast<MemoryFile&>(file).node_->mode = from.mode;
  return noErr;
}

}  // namespace tvx
