#include "platform/model/composition_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/model/sample_table_builder.h"
#include "unit/model/table_edits.h"

namespace tvx {
namespace {

SampleTable Table(std::vector<DurationRun> durations, std::vector<OffsetRun> offsets = {}) {
  SampleTableBuilder t;
  std::uint32_t count = 0;
  for (const DurationRun& r : durations) count += r.count;
  t.SetSampleCount(count);
  t.MutableChunks() = {{0, 0, 1}};
  t.SetConstantSize(1);
  t.MutableDurations() = std::move(durations);
  t.MutableCompositionOffsets() = std::move(offsets);
  return table_edits::Finished(std::move(t));
}

// The span as the definition says: every sample's composition time and end, one by one.
CompositionSpan SampleBySample(const SampleTable& t, std::uint32_t first, std::uint32_t count) {
  CompositionSpan span{std::numeric_limits<std::int64_t>::max(),
                       std::numeric_limits<std::int64_t>::min()};
  for (std::uint32_t s = first; s < first + count; ++s) {
    const std::int64_t shown = t.SampleTime(s) + t.CompositionOffset(s);
    span.start = std::min(span.start, shown);
    span.end = std::max(span.end, shown + std::int64_t(t.SampleDuration(s)));
  }
  return span;
}

TEST(CompositionSpan, RunWalkAgreesWithEverySample) {
  const SampleTable tables[] = {
      Table({{5, 10}}),
      Table({{2, 10}, {3, 0}, {1, 7}, {4, 10}}),  // zero-length samples in the middle
      // B-frames: offsets change inside duration runs and across them.
      Table({{3, 100}, {4, 50}, {2, 100}}, {{1, 200}, {2, 0}, {1, 300}, {3, -50}, {2, 0}}),
      Table({{6, 20}}, {{6, -40}}),  // every sample shows before it is decoded
  };
  for (std::size_t i = 0; i < std::size(tables); ++i) {
    const SampleTable& t = tables[i];
    for (std::uint32_t first = 0; first < t.SampleCount(); ++first) {
      for (std::uint32_t count = 1; first + count <= t.SampleCount(); ++count) {
        const CompositionSpan expected = SampleBySample(t, first, count);
        const CompositionSpan got = CompositionSpanOf(t, first, count);
        EXPECT_EQ(got.start, expected.start) << "table " << i << " " << first << "+" << count;
        EXPECT_EQ(got.end, expected.end) << "table " << i << " " << first << "+" << count;
      }
    }
  }
}

// A table that claims four billion samples in a few runs: the span costs a step per run (a walk
// per sample would take minutes here).
TEST(CompositionSpan, HugeRunsCostOneStepEach) {
  const std::uint32_t big = std::numeric_limits<std::uint32_t>::max() - 10;
  const SampleTable t = Table({{big, 1}, {10, 1000}}, {{big / 2, 5}, {big - big / 2 + 10, 0}});
  const CompositionSpan all = CompositionSpanOf(t, 0, t.SampleCount());
  EXPECT_EQ(all.start, 5);  // the first half shows 5 units late, the second from big / 2 on
  EXPECT_EQ(all.end, std::int64_t(big) + 10 * 1000);
  const CompositionSpan head = CompositionSpanOf(t, 1, big / 2);
  EXPECT_EQ(head.start, 1 + 5);
  // The range's last sample (offset 0) ends before the one decoded just ahead of it (offset 5).
  EXPECT_EQ(head.end, std::int64_t(big / 2) + 5);
}

// A join appends piece after piece to one table; the content span of the growing table, which
// looks only near its ends, must keep agreeing with every sample, and the extreme offsets it
// relies on must follow appends and edits.
TEST(CompositionSpan, MediaContentSpanAgreesWithEverySample) {
  const SampleTable pieces[] = {
      Table({{3, 100}, {4, 50}}, {{1, 200}, {2, 0}, {4, 30}}),
      Table({{5, 40}}),  // no offsets: they count as 0 once appended
      Table({{2, 100}, {6, 20}}, {{2, 300}, {3, -50}, {3, 0}}),
  };
  SampleTable joined;
  for (const SampleTable& piece : pieces) {
    table_edits::EditTable(joined, 1, [&](SampleTableBuilder& b) {
      EXPECT_EQ(b.AppendRange(piece, 0, piece.SampleCount(), {1}, 600, 600), noErr);
    });
    const CompositionSpan expected = SampleBySample(joined, 0, joined.SampleCount());
    const CompositionSpan got = MediaContentSpan(joined);
    EXPECT_EQ(got.start, expected.start) << joined.SampleCount() << " samples";
    EXPECT_EQ(got.end, std::max(joined.Duration(), expected.end)) << joined.SampleCount() << " samples";
  }
  EXPECT_EQ(joined.MinCompositionOffset(), -50);
  EXPECT_EQ(joined.MaxCompositionOffset(), 300);

  const std::uint32_t count = joined.SampleCount();
  table_edits::EditTable(joined, 1, [&](SampleTableBuilder& b) { b.MutableCompositionOffsets() = {{count, 7}}; });
  EXPECT_EQ(joined.MinCompositionOffset(), 0);
  EXPECT_EQ(joined.MaxCompositionOffset(), 7);
  EXPECT_EQ(MediaContentSpan(joined).start, 7);
  EXPECT_EQ(MediaContentSpan(joined).end, joined.Duration() + 7);
}

}  // namespace
}  // namespace tvx
