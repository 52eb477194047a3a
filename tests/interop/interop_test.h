// Base for tests that need FFmpeg: skipped, with the reason, when it is not installed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "interop/interop_support.h"

namespace interop {

class FfmpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
      GTEST_SKIP() << "ffmpeg/ffprobe not installed: FFmpeg interop checks skipped";
  }
  TempDir dir;
};

/// The tool's run must succeed quietly: status 0 and nothing on standard error.
#define EXPECT_CLEAN_RUN(result)                                            \
  do {                                                                      \
    const ::interop::CommandResult& r_ = (result);                          \
    EXPECT_EQ(r_.status, 0) << "stderr:\n" << r_.err;                       \
    EXPECT_EQ(r_.err, "");                                                  \
  } while (0)

/// Where `part` starts in `whole`, found by where a stretch of it `from` samples in matches best,
/// for a start within `reach` either way of `guess`; -1 where nothing matches closely.
inline std::int64_t FindSound(const std::vector<std::int16_t>& whole, const std::vector<std::int16_t>& part,
                       std::size_t from, std::int64_t guess, std::int64_t reach) {
  constexpr std::size_t kWindow = 256;
  if (from + kWindow > part.size()) return -1;
  std::int64_t best = -1;
  long long bestSum = 0;
  const std::int64_t stretch = guess + std::int64_t(from);
  for (std::int64_t at = std::max<std::int64_t>(0, stretch - reach); at <= stretch + reach; ++at) {
    if (std::size_t(at) + kWindow > whole.size()) break;
    long long sum = 0;
    for (std::size_t i = 0; i < kWindow && (best < 0 || sum < bestSum); ++i)
      sum += std::abs(int(whole[std::size_t(at) + i]) - int(part[from + i]));
    if (best < 0 || sum < bestSum) {
      best = at;
      bestSum = sum;
    }
  }
  // A match is the same decoded samples, give or take rounding.
  return best >= 0 && bestSum <= static_cast<long long>(kWindow) * 64 ? best - std::int64_t(from) : -1;
}

/// Sound decoded from a join matches its parts in order: each part found where the one before
/// it ends (later by a gap the copy filled with silence, or a packet either way where the seam
/// took or left one), the samples away from its ends within a rounding margin (a decoder needs
/// a packet or two after a seam to settle, and the copy may end a part a packet early), and the
/// length within a packet of where the last part ends.
inline void ExpectSoundJoined(const std::vector<std::int16_t>& got,
                              const std::vector<std::vector<std::int16_t>>& parts,
                              std::int64_t gapReach = 48000) {
  constexpr std::size_t kPacket = 1024, kSettle = 3 * kPacket;
  std::int64_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::vector<std::int16_t>& part = parts[i];
    ASSERT_GT(part.size(), kSettle + 2 * kPacket);
    const std::int64_t reach = std::int64_t(2 * kPacket) + (i > 0 ? gapReach : 0);
    const std::int64_t found = FindSound(got, part, kSettle, at + reach / 2 - std::int64_t(kPacket), reach / 2 + std::int64_t(kPacket));
    ASSERT_GE(found, 0) << "part " << i << " of the joined sound not found after " << at;
    EXPECT_LE(MaxDifference(got, std::size_t(found) + kSettle, part, kSettle,
                            part.size() - kSettle - 2 * kPacket),
              64)
        << "part " << i << " of the joined sound";
    at = found + std::int64_t(part.size());
  }
  EXPECT_NEAR(double(got.size()), double(at), double(kPacket)) << "joined sound length";
}

inline std::vector<std::string> Concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace interop
