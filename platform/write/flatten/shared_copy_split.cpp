/*
 * Cuts a copy into head, block-aligned middle and tail for block-sharing file systems.
 */
#include "shared_copy_split.h"

namespace tvx {

namespace {
bool PowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }
}  // namespace

SharedCopySplit SplitForSharing(std::uint64_t sourceOffset, std::uint64_t destinationOffset,
                                std::uint64_t size, std::uint64_t block, std::uint64_t boundary) {
  SharedCopySplit split;
  split.head = size;
  if (!PowerOfTwo(block)) return split;
  if (!PowerOfTwo(boundary) || boundary < block) boundary = block;
  if ((sourceOffset ^ destinationOffset) & (block - 1)) return split;  // not congruent
  // Bytes until the destination reaches a boundary (0 if already on one). With destinationOffset
  // 5000, boundary 4096, block 4096 and size 20000: head 3192, middle 16384, tail 424.
  const std::uint64_t head = (boundary - destinationOffset % boundary) % boundary;
  if (head >= size) return split;
  const std::uint64_t middle = (size - head) / block * block;
  if (middle == 0) return split;
  split.head = head;
  split.middle = middle;
  split.tail = size - head - middle;
  return split;
}

}  // namespace tvx
