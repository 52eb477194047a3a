// Appending many ranges, as a long join does, keeps lookups identical to a table rebuilt whole.
#include <gtest/gtest.h>

#include "platform/model/sample_table.h"

namespace {

tvx::SampleTable Source(std::uint32_t salt) {
  tvx::SampleTable t;
  for (std::uint32_t s = 0; s < 12; ++s)
    t.AppendSample(1000 * salt + 10 * s, 10 + s % 3, s < 6 ? 100 : 100 + salt % 2,
                   std::int32_t((s + salt) % 3) * 100, s % 4 == 0, 1, s % 5 == 0);
  t.Finalize();
  return t;
}

TEST(AppendRange, RepeatedAppendsMatchAFullRebuild) {
  tvx::SampleTable joined;
  for (std::uint32_t i = 0; i < 40; ++i) {
    tvx::SampleTable src = Source(i);
    ASSERT_EQ(joined.AppendRange(src, i % 5, 12 - i % 5, {1}, 600, i % 3 == 0 ? 600 : 1000), noErr);
  }
  tvx::SampleTable rebuilt = joined;
  rebuilt.Finalize();
  ASSERT_TRUE(joined.IsConsistent(1));
  EXPECT_EQ(joined.Duration(), rebuilt.Duration());
  for (std::uint32_t s = 0; s < joined.sampleCount; ++s) {
    ASSERT_EQ(joined.SampleTime(s), rebuilt.SampleTime(s)) << s;
    ASSERT_EQ(joined.SampleDuration(s), rebuilt.SampleDuration(s)) << s;
    ASSERT_EQ(joined.CompositionOffset(s), rebuilt.CompositionOffset(s)) << s;
    ASSERT_EQ(joined.SampleAtTime(joined.SampleTime(s)), rebuilt.SampleAtTime(rebuilt.SampleTime(s)));
  }
}

// A run whose durations convert exactly into the other time scale stays one run, whatever its
// length (a run of four billion samples is appended at once); inexact ones round per sample.
TEST(AppendRange, ExactConversionsKeepRunsWhole) {
  using Runs = std::vector<tvx::DurationRun>;
  const struct {
    const char* what;
    Runs from;
    std::int32_t fromScale, toScale;
    Runs to;
  } cases[] = {
      {"doubled", {{5, 1}}, 600, 1200, {{5, 2}}},
      {"two runs", {{3, 1}, {2, 3}}, 600, 1200, {{3, 2}, {2, 6}}},
      {"halved", {{4, 2}}, 1200, 600, {{4, 1}}},
      {"rounded per sample", {{4, 1}}, 2, 3, {{1, 2}, {1, 1}, {1, 2}, {1, 1}}},
      {"after a rounded start", {{1, 1}, {2, 2}}, 2, 3, {{1, 2}, {2, 3}}},
      {"four billion samples", {{0xFFFFFFF0u, 1}}, 600, 1200, {{0xFFFFFFF0u, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tvx::SampleTable src;
    for (const tvx::DurationRun& r : c.from) src.sampleCount += r.count;
    src.chunks = {{0, 0, 1}};
    src.constantSize = 1;
    src.durations = c.from;
    src.Finalize();
    tvx::SampleTable dst;
    ASSERT_EQ(dst.AppendRange(src, 0, src.sampleCount, {1}, c.fromScale, c.toScale), noErr);
    ASSERT_EQ(dst.durations.size(), c.to.size());
    for (std::size_t i = 0; i < c.to.size(); ++i) {
      EXPECT_EQ(dst.durations[i].count, c.to[i].count) << i;
      EXPECT_EQ(dst.durations[i].duration, c.to[i].duration) << i;
    }
  }
}

}  // namespace
