// How a long copy is cut so that a file system that shares blocks between files (XFS with
// reflink, Btrfs) can share most of it: the kernel shares a range only when its source offset,
// destination offset and length are all whole blocks, and copies the whole call otherwise.
#pragma once

#include <cstdint>

namespace tvx {

/// A copy of size bytes cut into a head and a tail that are copied and a middle that may be
/// shared. head + middle + tail == size.
struct SharedCopySplit {
  std::uint64_t head = 0;
  std::uint64_t middle = 0;  // whole blocks, starting on a block in both files
  std::uint64_t tail = 0;
};

/// Splits the copy of [sourceOffset, +size) to destinationOffset for file system blocks of
/// block bytes (a power of two). The middle starts where the destination reaches a multiple of
/// boundary (a power-of-two multiple of block), so the kernel's copy blocks still fall on the
/// destination's boundaries where it copies instead. Offsets that differ by other than whole
/// blocks, or a run too short to hold an aligned block, give everything as head.
SharedCopySplit SplitForSharing(std::uint64_t sourceOffset, std::uint64_t destinationOffset,
                                std::uint64_t size, std::uint64_t block, std::uint64_t boundary);

}  // namespace tvx
