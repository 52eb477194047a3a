// The fuzz input as an in-memory file: the engine reads descriptors, as it does for real files.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

/// A memfd holding as much of the input as could be written (its count in *written), or -1.
inline int MemoryFileWith(const char* name, const std::uint8_t* data, std::size_t size,
                          std::size_t* written) {
  *written = 0;
  int fd = ::memfd_create(name, 0);
  if (fd < 0) return -1;
  while (*written < size) {
    ssize_t n = ::write(fd, data + *written, size - *written);
    if (n <= 0) break;
    *written += std::size_t(n);
  }
  return fd;
}
