// Appending many ranges, as a long join does, keeps lookups identical to a table built whole.
#include <gtest/gtest.h>

#include "platform/model/sample_table.h"
#include "platform/model/sample_table_builder.h"
#include "unit/model/table_edits.h"

namespace {

using table_edits::Finished;

tvx::SampleTable Source(std::uint32_t salt) {
  tvx::SampleTableBuilder t;
  for (std::uint32_t s = 0; s < 12; ++s)
    t.AppendSample(1000 * salt + 10 * s, 10 + s % 3, s < 6 ? 100 : 100 + salt % 2,
                   std::int32_t((s + salt) % 3) * 100, s % 4 == 0, 1, s % 5 == 0);
  return Finished(std::move(t));
}

void ExpectSameLookups(const tvx::SampleTable& a, const tvx::SampleTable& b) {
  ASSERT_EQ(a.SampleCount(), b.SampleCount());
  EXPECT_EQ(a.Duration(), b.Duration());
  EXPECT_EQ(a.TotalBytes(), b.TotalBytes());
  for (std::uint32_t s = 0; s < a.SampleCount(); ++s) {
    ASSERT_EQ(a.SampleTime(s), b.SampleTime(s)) << s;
    ASSERT_EQ(a.SampleDuration(s), b.SampleDuration(s)) << s;
    ASSERT_EQ(a.CompositionOffset(s), b.CompositionOffset(s)) << s;
    ASSERT_EQ(a.SampleOffset(s), b.SampleOffset(s)) << s;
    ASSERT_EQ(a.IsSync(s), b.IsSync(s)) << s;
    ASSERT_EQ(a.SampleAtTime(a.SampleTime(s)), b.SampleAtTime(b.SampleTime(s))) << s;
  }
}

TEST(AppendRange, ReopeningForEachAppendMatchesBuildingInOneGo) {
  tvx::SampleTable joined;    // reopened, appended to and finished once per source
  tvx::SampleTableBuilder whole;  // every append into one builder, finished once
  for (std::uint32_t i = 0; i < 40; ++i) {
    const tvx::SampleTable src = Source(i);
    const std::int32_t scale = i % 3 == 0 ? 600 : 1000;
    tvx::SampleTableBuilder open = std::move(joined).Reopen();
    ASSERT_EQ(open.AppendRange(src, i % 5, 12 - i % 5, {1}, 600, scale), noErr);
    ASSERT_EQ(std::move(open).Finish(1, &joined), noErr);
    ASSERT_EQ(whole.AppendRange(src, i % 5, 12 - i % 5, {1}, 600, scale), noErr);
  }
  const tvx::SampleTable built = Finished(std::move(whole));
  ExpectSameLookups(joined, built);

  // Prefixes rebuilt from nothing agree with the ones extended append by append.
  tvx::SampleTable copy = joined;
  table_edits::EditTable(copy, 1, [](tvx::SampleTableBuilder& b) {
    b.MutableDurations();
    b.MutableCompositionOffsets();
    b.MutableSizes();
  });
  ExpectSameLookups(joined, copy);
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
    tvx::SampleTableBuilder from;
    std::uint32_t count = 0;
    for (const tvx::DurationRun& r : c.from) count += r.count;
    from.SetSampleCount(count);
    from.MutableChunks() = {{0, 0, 1}};
    from.SetConstantSize(1);
    from.MutableDurations() = c.from;
    const tvx::SampleTable src = Finished(std::move(from));
    tvx::SampleTableBuilder dst;
    ASSERT_EQ(dst.AppendRange(src, 0, src.SampleCount(), {1}, c.fromScale, c.toScale), noErr);
    ASSERT_EQ(dst.Durations().size(), c.to.size());
    for (std::size_t i = 0; i < c.to.size(); ++i) {
      EXPECT_EQ(dst.Durations()[i].count, c.to[i].count) << i;
      EXPECT_EQ(dst.Durations()[i].duration, c.to[i].duration) << i;
    }
  }
}

}  // namespace
