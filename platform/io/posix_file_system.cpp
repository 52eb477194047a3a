#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "file_system.h"
#include "temporary_names.h"

namespace tvx {

OSErr StatusFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return permErr;
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return notAFileErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dskFulErr;
    case ENOMEM:
      return memFullErr;
    case EMFILE:
    case ENFILE:
      return tmfoErr;
    case ENAMETOOLONG:
      return pathTooLongErr;
    default:
      return ioErr;
  }
}

OSErr File::ReadExactly(std::uint64_t offset, void* data, std::size_t size) {
  std::size_t got = 0;
  if (OSErr err = ReadAt(offset, data, size, &got); err != noErr) return err;
  return got == size ? noErr : eofErr;
}

namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

void FillStatus(const struct stat& st, FileStatus* out) {
  out->kind = KindOf(st.st_mode);
  out->size = std::uint64_t(st.st_size);
  out->mode = std::uint32_t(st.st_mode & 07777);
  out->owner = st.st_uid;
  out->group = st.st_gid;
  out->device = st.st_dev;
  out->inode = st.st_ino;
}


std::string TemporaryNameIn(const std::string& folder) {
  static std::minstd_rand random(std::random_device{}());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = folder + (folder == "/" ? "" : "/") + ".talvenix-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~PosixFile() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }

  OSErr ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t* got) override {
    *got = 0;
    auto* p = static_cast<std::uint8_t*>(data);
    while (*got < size) {
      const ssize_t n = ::pread(fd_, p + *got, size - *got, off_t(offset + *got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return StatusFromErrno(errno);
      if (n == 0) break;
      *got += std::size_t(n);
    }
    return noErr;
  }

  OSErr WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    if (stream_) return WriteStream(offset, data, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return StatusFromErrno(errno);
      if (n == 0) return dskFulErr;
      p += n;
      offset += std::uint64_t(n);
      size -= std::size_t(n);
    }
    return noErr;
  }

  OSErr Status(FileStatus* status) override {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return StatusFromErrno(errno);
    FillStatus(st, status);
    if (stream_) status->size = position_;
    struct statfs fs{};
    if (!stream_ && ::fstatfs(fd_, &fs) == 0 && fs.f_bsize > 0)
      status->blockSize = std::uint32_t(fs.f_bsize);
    return noErr;
  }

  OSErr Sync() override {
    if (stream_) return noErr;
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return StatusFromErrno(errno);
    }
    return noErr;
  }

  OSErr Truncate(std::uint64_t size) override {
    if (stream_) return size >= position_ ? Pad(size) : OSErr(paramErr);
    while (::ftruncate(fd_, off_t(size)) != 0) {
      if (errno != EINTR) return StatusFromErrno(errno);
    }
    return noErr;
  }

  OSErr DataAt(std::uint64_t offset, std::uint64_t* dataStart, std::uint64_t* dataEnd) override {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return StatusFromErrno(errno);
    const auto size = std::uint64_t(st.st_size);
    if (offset >= size) {
      *dataStart = *dataEnd = size;
      return noErr;
    }
    const off_t data = ::lseek(fd_, off_t(offset), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {  // a hole from here to the end
        *dataStart = *dataEnd = size;
        return noErr;
      }
      if (errno == EINVAL || errno == EOPNOTSUPP) {  // no hole support: all data
        *dataStart = offset;
        *dataEnd = size;
        return noErr;
      }
      return StatusFromErrno(errno);
    }
    const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
    if (hole < 0) return StatusFromErrno(errno);
    *dataStart = std::min<std::uint64_t>(std::uint64_t(data), size);
    *dataEnd = std::min<std::uint64_t>(std::max<std::uint64_t>(std::uint64_t(hole), *dataStart), size);
    return noErr;
  }

  bool IsStream() const override { return stream_; }
  int Descriptor() const override { return fd_; }

  int fd_;
  bool owned_;
  bool stream_ = false;
  std::uint64_t position_ = 0;  // of a stream: bytes written so far
  std::string name_;            // of a named temporary
  std::string folder_;          // of a temporary

 private:
  OSErr WriteStream(std::uint64_t offset, const void* data, std::size_t size) {
    // A stream takes bytes in order only: a writer that skipped ahead (a hole) gets zeros
    // between, one that went back is a fault of the writer.
    if (offset < position_) return paramErr;
    if (OSErr err = Pad(offset); err != noErr) return err;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        WaitWritable();
        continue;
      }
      if (n < 0) return StatusFromErrno(errno);
      if (n == 0) return dskFulErr;
      p += n;
      size -= std::size_t(n);
      position_ += std::uint64_t(n);
    }
    return noErr;
  }

  OSErr Pad(std::uint64_t to) {
    static const std::uint8_t zeros[65536] = {};
    while (position_ < to) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(sizeof zeros, to - position_));
      if (OSErr err = WriteStream(position_, zeros, n); err != noErr) return err;
    }
    return noErr;
  }

  void WaitWritable();
};

}  // namespace
}  // namespace tvx

#include <poll.h>

namespace tvx {
namespace {

void PosixFile::WaitWritable() {
  pollfd p{fd_, POLLOUT, 0};
  ::poll(&p, 1, -1);
}

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(bool nameless) : nameless_(nameless) {}

  OSErr OpenForRead(const std::string& path, std::unique_ptr<File>* out) override {
    return OpenRegular(path, O_RDONLY, out);
  }

  OSErr OpenForUpdate(const std::string& path, std::unique_ptr<File>* out) override {
    return OpenRegular(path, O_RDWR, out);
  }

  OSErr OpenStream(const std::string& path, std::unique_ptr<File>* out) override {
    out->reset();
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of hanging the run.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENXIO ? OSErr(ioErr) : StatusFromErrno(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
      ::close(fd);
      return notAFileErr;
    }
    auto file = std::make_unique<PosixFile>(fd, true);
    file->stream_ = true;
    *out = std::move(file);
    return noErr;
  }

  std::unique_ptr<File> StandardOutputStream(const FileStatus& destination) override {
    struct stat st{};
    if (destination.kind != FileKind::kRegular || ::fstat(STDOUT_FILENO, &st) != 0 ||
        !S_ISREG(st.st_mode) || std::uint64_t(st.st_dev) != destination.device ||
        std::uint64_t(st.st_ino) != destination.inode)
      return nullptr;
    // The same open file: its offset and append mode are standard output's.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto file = std::make_unique<PosixFile>(fd, true);
    file->stream_ = true;
    return file;
  }

  OSErr CreateTemporary(const std::string& folder, std::unique_ptr<File>* out) override {
    out->reset();
    const mode_t mode = 0666;  // less the umask, as any new file
    int fd = nameless_ ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
    std::string name;
    if (!nameless_ || (fd < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == EISDIR))) {
      // No nameless files here: a hidden name, removed by the signal cleanup if the run ends.
      for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = TemporaryNameIn(folder);
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
      }
      // result not tested: the table holds more names than a run has temporaries open, and
      // a path longer than a slot could not have been opened; at worst a signal leaves it.
      if (fd >= 0) (void)RememberTemporaryName(name);
    }
    if (fd < 0) return StatusFromErrno(errno);
    auto file = std::make_unique<PosixFile>(fd, true);
    file->name_ = name;
    file->folder_ = folder;
    *out = std::move(file);
    return noErr;
  }

  OSErr CreateScratch(std::unique_ptr<File>* out, std::string* path) override {
    out->reset();
    const int fd = ::memfd_create("tvx-samples", MFD_CLOEXEC);
    if (fd < 0) return StatusFromErrno(errno);
    *out = std::make_unique<PosixFile>(fd, true);
    *path = "/proc/self/fd/" + std::to_string(fd);
    return noErr;
  }

  OSErr CommitTemporary(File& temporary, const std::string& destination) override {
    auto& file = static_cast<PosixFile&>(temporary);
    if (file.name_.empty()) {
      // Give the nameless file a hidden name beside the destination, then rename that over it.
      char self[64];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", file.fd_);
      std::string name;
      int linked = -1;
      for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
        name = TemporaryNameIn(file.folder_);
        linked = ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)  // no /proc: the same through the descriptor
          linked = ::linkat(file.fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) return StatusFromErrno(errno);
      }
      if (linked != 0) return ioErr;
      (void)RememberTemporaryName(name);  // result not tested, as in CreateTemporary
      file.name_ = name;
    }
    if (::rename(file.name_.c_str(), destination.c_str()) != 0) return StatusFromErrno(errno);
    ForgetTemporaryName(file.name_);
    file.name_.clear();
    file.folder_.clear();
    return noErr;
  }

  void DiscardTemporary(std::unique_ptr<File> temporary) override {
    if (!temporary) return;
    auto& file = static_cast<PosixFile&>(*temporary);
    if (!file.name_.empty()) {
      ::unlink(file.name_.c_str());
      ForgetTemporaryName(file.name_);
    }
  }

  OSErr CopyRange(File& from, std::uint64_t offset, File& to, std::uint64_t at,
                  std::uint64_t size, std::uint64_t* copied) override {
    *copied = 0;
    if (from.Descriptor() < 0 || to.Descriptor() < 0 || to.IsStream()) return featureUnsupported;
    loff_t in = loff_t(offset);
    loff_t out = loff_t(at);
    for (;;) {
      const ssize_t n = ::copy_file_range(from.Descriptor(), &in, to.Descriptor(), &out,
                                          std::size_t(size), 0);
      if (n >= 0) {
        *copied = std::uint64_t(n);
        return noErr;
      }
      if (errno == EINTR) continue;
      // EXDEV, EINVAL, ENOSYS, EOPNOTSUPP and friends: this pair of files needs plain reads and
      // writes. A real I/O error shows up again there and is reported from there.
      return featureUnsupported;
    }
  }

  OSErr Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? OSErr(noErr) : StatusFromErrno(errno);
  }

  OSErr Stat(const std::string& path, FileStatus* status, bool follow) override {
    *status = FileStatus{};
    struct stat st{};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
      return errno == ENOENT ? OSErr(noErr) : StatusFromErrno(errno);
    FillStatus(st, status);
    return noErr;
  }

  OSErr ReadLink(const std::string& path, std::string* target) override {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return StatusFromErrno(errno);
    if (std::size_t(n) >= buffer.size()) return pathTooLongErr;
    target->assign(buffer.data(), std::size_t(n));
    return noErr;
  }

  OSErr CopyOwnership(File& file, const FileStatus& from) override {
    const int fd = file.Descriptor();
    if (fd < 0) return paramErr;
    // Owner and group first: changing them clears set-id bits, which fchmod then restores.
    // Only root may give a file away; anyone else keeps their own ownership, as editors do.
    // A file system that refuses (root squashed on NFS) leaves the new file ours: not a failure.
    if (::geteuid() == 0 && ::fchown(fd, from.owner, from.group) != 0) { /* keep ours */ }
    if (::fchmod(fd, mode_t(from.mode)) != 0) return StatusFromErrno(errno);
    return noErr;
  }

 private:
  bool nameless_;

  static OSErr OpenRegular(const std::string& path, int access, std::unique_ptr<File>* out) {
    out->reset();
    // O_NONBLOCK: opening a FIFO or a device must not wait; regular files ignore it.
    const int fd = ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      const OSErr err = StatusFromErrno(errno);
      // Opening can fail only for the reasons of a name; a "full disk" here is an I/O failure.
      return err == dskFulErr || err == memFullErr ? OSErr(ioErr) : err;
    }
    struct stat st{};
    const OSErr kind = ::fstat(fd, &st) != 0 ? ioErr : S_ISREG(st.st_mode) ? noErr : notAFileErr;
    if (kind != noErr) {
      ::close(fd);
      return kind;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *out = std::make_unique<PosixFile>(fd, true);
    return noErr;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem system(true);
  return system;
}

FileSystem& RealFileSystemWithNamedTemporaries() {
  static PosixFileSystem system(false);
  return system;
}

std::unique_ptr<File> BorrowDescriptor(int fd) { return std::make_unique<PosixFile>(fd, false); }

}  // namespace tvx
