// The fuzz input as a read-only file in memory: the engine reads it through its file layer, as it
// reads files on disk, without a copy or a system call per input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/io/file_system.h"

class InputFile final : public tvx::File {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  OSErr ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t* got) override {
    *got = 0;
    if (offset >= size_) return noErr;
    *got = std::size_t(std::min<std::uint64_t>(size, size_ - offset));
    std::memcpy(data, data_ + offset, *got);
    return noErr;
  }
  OSErr WriteAt(std::uint64_t, const void*, std::size_t) override { return wrPermErr; }
  OSErr Status(tvx::FileStatus* status) override {
    *status = tvx::FileStatus{};
    status->kind = tvx::FileKind::kRegular;
    status->size = size_;
    status->mode = 0444;
    return noErr;
  }
  OSErr Sync() override { return noErr; }
  OSErr Truncate(std::uint64_t) override { return wrPermErr; }
  OSErr DataAt(std::uint64_t offset, std::uint64_t* dataStart, std::uint64_t* dataEnd) override {
    *dataStart = std::min<std::uint64_t>(offset, size_);
    *dataEnd = size_;
    return noErr;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};
