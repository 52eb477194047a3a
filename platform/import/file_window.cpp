#include "file_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tvx {
namespace {

// Fills data from offset; returns the bytes read (short only at the end of the file).
bool ReadFully(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size,
               std::size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = ::pread(fd, data + *got, size - *got, off_t(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += std::size_t(n);
  }
  return true;
}

}  // namespace

const std::uint8_t* FileWindow::At(std::uint64_t offset, std::size_t size) {
  if (offset > fileSize_ || size > fileSize_ - offset || size > windowSize_) return nullptr;
  if (offset >= start_ && offset + size <= start_ + buffer_.size()) return buffer_.data() + (offset - start_);
  const std::size_t want = std::size_t(std::min<std::uint64_t>(windowSize_, fileSize_ - offset));
  buffer_.resize(want);
  std::size_t got = 0;
  if (!ReadFully(fd_, offset, buffer_.data(), want, &got)) {
    status_ = ioErr;
    buffer_.clear();
    return nullptr;
  }
  buffer_.resize(got);
  start_ = offset;
  if (got < size) {
    status_ = eofErr;  // the file shrank under us
    return nullptr;
  }
  return buffer_.data();
}

bool FileWindow::Read(std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>* out) {
  out->clear();
  if (offset > fileSize_ || size > fileSize_ - offset) return false;
  out->resize(size);
  std::size_t got = 0;
  const bool read = ReadFully(fd_, offset, out->data(), size, &got);
  if (!read || got != size) {
    status_ = read ? eofErr : ioErr;
    out->clear();
    return false;
  }
  return true;
}

}  // namespace tvx
