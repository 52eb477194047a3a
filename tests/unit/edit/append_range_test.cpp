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

// The chunks an appended range gets are walked from chunk to chunk; each must start where a
// lookup of its first sample puts it, on tables with empty chunks, a constant size, chunks
// longer than a size block and chunks of one sample, for every range of samples.
TEST(AppendRange, ChunksStartWhereALookupPutsTheirFirstSample) {
  struct Odd {
    const char* what;
    std::vector<tvx::Chunk> chunks;
    std::uint32_t constantSize;  // 0: sizes 3, 4, 5, ...
    std::uint32_t samples;
  };
  const Odd cases[] = {
      {"one sample a chunk", {{100, 0, 1}, {900, 1, 2}, {400, 2, 1}, {5000, 3, 2}}, 0, 4},
      {"empty chunks between",
       {{100, 0, 1}, {700, 3, 2}, {800, 3, 1}, {900, 3, 2}, {50, 5, 1}},
       0,
       8},
      {"an empty first chunk", {{100, 0, 2}, {700, 0, 1}, {800, 4, 2}}, 0, 6},
      {"constant size", {{100, 0, 1}, {7000, 2, 2}, {9000, 2, 1}, {20, 9, 1}}, 12, 11},
      {"longer than a size block", {{100, 0, 1}, {90000, 150, 2}, {300, 151, 1}}, 0, 300},
  };
  for (const Odd& c : cases) {
    SCOPED_TRACE(c.what);
    tvx::SampleTableBuilder b;
    b.SetSampleCount(c.samples);
    b.MutableChunks() = c.chunks;
    if (c.constantSize != 0) {
      b.SetConstantSize(c.constantSize);
    } else {
      for (std::uint32_t s = 0; s < c.samples; ++s) b.MutableSizes().push_back(3 + s % 40);
    }
    b.MutableDurations() = {{c.samples, 10}};
    const tvx::SampleTable src = Finished(std::move(b), 2);
    const std::vector<std::uint32_t> descMap = {5, 6};
    for (std::uint32_t first = 0; first < c.samples; ++first) {
      for (std::uint32_t count = 1; first + count <= c.samples; ++count) {
        tvx::SampleTableBuilder dst;
        dst.AppendSample(0, 1, 10, 0, true, 6, true);  // appended chunks number samples from 1
        ASSERT_EQ(dst.AppendRange(src, first, count, descMap, 600, 600), noErr);
        // One chunk per source chunk from the one holding `first`, each at its first sample.
        std::vector<tvx::Chunk> want = {dst.Chunks().front()};
        for (std::uint32_t k = src.ChunkIndexOf(first), s = first; s < first + count; ++k) {
          const tvx::Chunk& from = src.Chunks()[k];
          want.push_back({src.SampleOffset(s), 1 + s - first, descMap[from.descIndex - 1]});
          s = from.firstSample + src.ChunkSampleCount(k);
        }
        ASSERT_EQ(dst.Chunks().size(), want.size()) << first << "+" << count;
        for (std::size_t k = 0; k < want.size(); ++k) {
          EXPECT_EQ(dst.Chunks()[k].offset, want[k].offset) << first << "+" << count << " #" << k;
          EXPECT_EQ(dst.Chunks()[k].firstSample, want[k].firstSample) << first << "+" << count;
          EXPECT_EQ(dst.Chunks()[k].descIndex, want[k].descIndex) << first << "+" << count;
        }
      }
    }
  }
}

}  // namespace
