/*
 * Checks SplitForSharing, which cuts a copy of `size` bytes into a head, a middle and a tail. Each
 * table row gives the source and destination offsets, the block size and the boundary, and the
 * expected three lengths. Whatever the split, the three parts must add up to `size`, and a nonzero
 * middle must start on a block multiple in both files and span whole blocks. When those cannot
 * hold (offsets not congruent, block size zero or not a power of two, a run too short), the whole
 * run is expected in the head.
 */
#include "platform/write/flatten/shared_copy_split.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * kKiB;

struct SplitCase {
  const char* what;
  std::uint64_t source, destination, size, block, boundary;
  std::uint64_t head, middle, tail;
};

TEST(SharedCopySplit, CutsLongRunsIntoHeadAlignedMiddleAndTail) {
  // For example, source 1000 and destination 65536+1000 with 4 KiB blocks give a head of 64536, so
  // the destination reaches 131072 and the source 65536. The middle is then 10 MiB minus 64 KiB,
  // and the 1000 bytes left over form the tail.
  const SplitCase cases[] = {
      {"aligned in both files", 0, 0, 1 * kMiB, 4 * kKiB, 64 * kKiB, 0, 1 * kMiB, 0},
      {"head up to the destination's next copy block", 1000, 64 * kKiB + 1000, 10 * kMiB,
       4 * kKiB, 64 * kKiB, 64 * kKiB - 1000, 10 * kMiB - 64 * kKiB, 1000},
      {"same place in the block, different copy block", 5 * 4096 + 7, 7, 1 * kMiB, 4 * kKiB,
       64 * kKiB, 64 * kKiB - 7, 1 * kMiB - 64 * kKiB, 7},
      {"tail shorter than a block", 0, 0, 3 * 4096 + 5, 4 * kKiB, 4 * kKiB, 0, 3 * 4096, 5},
      {"not congruent: copied whole", 1000, 1001, 10 * kMiB, 4 * kKiB, 64 * kKiB, 10 * kMiB, 0, 0},
      {"congruent by pages but not by larger blocks", 4096, 8192, 10 * kMiB, 64 * kKiB,
       64 * kKiB, 10 * kMiB, 0, 0},
      {"larger blocks, congruent", 64 * kKiB + 3, 3, 1 * kMiB, 64 * kKiB, 64 * kKiB,
       64 * kKiB - 3, 1 * kMiB - 64 * kKiB, 3},
      {"ends before the boundary", 100, 100, 1000, 4 * kKiB, 64 * kKiB, 1000, 0, 0},
      {"no whole block after the head", 100, 100, 64 * kKiB - 100 + 4095, 4 * kKiB, 64 * kKiB,
       64 * kKiB - 100 + 4095, 0, 0},
      {"exactly one block after the head", 100, 100, 64 * kKiB - 100 + 4096, 4 * kKiB, 64 * kKiB,
       64 * kKiB - 100, 4096, 0},
      {"block size unknown", 0, 0, 1 * kMiB, 0, 64 * kKiB, 1 * kMiB, 0, 0},
      {"block size not a power of two", 0, 0, 1 * kMiB, 3000, 64 * kKiB, 1 * kMiB, 0, 0},
      {"boundary below the block: the block", 8192 + 10, 10, 1 * kMiB, 8 * kKiB, 4 * kKiB,
       8 * kKiB - 10, 1 * kMiB - 8 * kKiB, 10},
      {"nothing to copy", 0, 0, 0, 4 * kKiB, 64 * kKiB, 0, 0, 0},
      {"past 4 GiB", (5ull << 32) + 123, (1ull << 33) + 123, 3 * kMiB, 4 * kKiB, 64 * kKiB,
       64 * kKiB - 123, 3 * kMiB - 64 * kKiB, 123},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SharedCopySplit s = SplitForSharing(c.source, c.destination, c.size, c.block, c.boundary);
    EXPECT_EQ(s.head, c.head);
    EXPECT_EQ(s.middle, c.middle);
    EXPECT_EQ(s.tail, c.tail);
    // This must hold in every case, including those where the middle is empty.
    EXPECT_EQ(s.head + s.middle + s.tail, c.size);
    if (s.middle > 0) {  // what the kernel needs to share
      const std::uint64_t block = c.block;
      EXPECT_EQ((c.source + s.head) % block, 0u);
      EXPECT_EQ((c.destination + s.head) % block, 0u);
      EXPECT_EQ(s.middle % block, 0u);
    }
  }
}

}  // namespace
}  // namespace tvx
