// Reads a file through one large window, so walking a stream of small frames costs one read
// per window instead of one per frame header.
#pragma once

#include <cstdint>
#include <vector>

#include "../MacTypes.h"
#include "../io/file_system.h"

namespace tvx {

class FileWindow {
 public:
  FileWindow(File& file, std::uint64_t fileSize, std::size_t windowSize = std::size_t(1) << 18)
      : file_(file), fileSize_(fileSize), windowSize_(windowSize) {}

  std::uint64_t FileSize() const { return fileSize_; }
  /// The bytes [offset, offset + size), or nullptr when they pass the end of the file (or the
  /// file cannot be read: Status() then tells why). size must not exceed the window.
  const std::uint8_t* At(std::uint64_t offset, std::size_t size);
  /// Copies [offset, offset + size) into out, of any length; false past the end of the file.
  [[nodiscard]] bool Read(std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>* out);
  OSErr Status() const { return status_; }

 private:
  File& file_;
  std::uint64_t fileSize_;
  std::size_t windowSize_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;  // file offset of buffer_[0]
  OSErr status_ = noErr;
};

}  // namespace tvx
