#include "platform/model/lengthened_samples.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/model/sample_table_builder.h"
#include "unit/model/table_edits.h"

namespace tvx {
namespace {

struct Lengthening {
  std::uint32_t sample;
  std::uint32_t extra;
};

SampleTable TableOf(const std::vector<DurationRun>& runs) {
  std::uint32_t count = 0;
  for (const DurationRun& r : runs) count += r.count;
  SampleTableBuilder b;
  b.SetSampleCount(count);
  b.MutableChunks() = {{0, 0, 1}};
  b.SetConstantSize(1);
  b.MutableDurations() = runs;
  return table_edits::Finished(std::move(b));
}

void ExpectLookupsOf(const LengthenedSamples& changed, const SampleTable& expected) {
  for (std::uint32_t k = 0; k < expected.SampleCount(); ++k) {
    EXPECT_EQ(changed.SampleTime(k), expected.SampleTime(k)) << k;
    EXPECT_EQ(changed.SampleDuration(k), expected.SampleDuration(k)) << k;
  }
  for (std::int64_t t = -1; t <= expected.Duration() + 3; ++t)
    EXPECT_EQ(changed.SampleAtTime(t), expected.SampleAtTime(t)) << t;
}

void ExpectRunsOf(const LengthenedSamples& changed, const SampleTable& expected) {
  const std::vector<DurationRun> runs = changed.Runs();
  ASSERT_EQ(runs.size(), expected.Durations().size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(runs[r].count, expected.Durations()[r].count) << r;
    EXPECT_EQ(runs[r].duration, expected.Durations()[r].duration) << r;
  }
}

// The lookups answer what the table lengthened one sample at a time in a builder answers, at
// every sample and every time, and the runs written at the end are that table's runs.
TEST(LengthenedSamples, LooksUpAsTheTableLengthenedInABuilderWould) {
  struct Case {
    const char* what;
    std::vector<DurationRun> runs;
    std::vector<Lengthening> lengthenings;
  };
  const Case cases[] = {
      {"one run, samples lengthened out of order", {{10, 10}}, {{6, 25}, {2, 5}, {9, 1}, {0, 7}}},
      {"the same sample twice, and its neighbour", {{4, 10}, {6, 3}}, {{3, 5}, {3, 5}, {4, 2}}},
      {"across runs, one of them empty", {{3, 10}, {0, 7}, {3, 20}}, {{3, 4}, {2, 1}}},
      {"samples that last nothing, lengthened inside their stretch", {{2, 10}, {4, 0}, {2, 10}},
       {{3, 6}, {5, 2}}},
      {"samples that last nothing at the end", {{3, 10}, {3, 0}}, {{4, 5}}},
      {"nothing lengthened by nothing", {{3, 10}}, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SampleTable table = TableOf(c.runs);
    LengthenedSamples lengthened(table);
    SampleTable expected = table;
    for (const Lengthening& l : c.lengthenings) {
      SampleTableBuilder b = std::move(expected).Reopen();
      ASSERT_TRUE(b.ExtendSampleDuration(l.sample, l.extra));
      expected = table_edits::Finished(std::move(b));
      ASSERT_TRUE(lengthened.Lengthen(l.sample, l.extra));
      ExpectLookupsOf(lengthened, expected);
    }
    ExpectRunsOf(lengthened, expected);
  }
}

// Shortened (a join keeping its clips on the timeline), a sample looks up as in a table built
// with that duration, and the runs split around it alike.
TEST(LengthenedSamples, ShortenedSamplesLookUpAsTheirTableWould) {
  const SampleTable table = TableOf({{10, 10}});
  LengthenedSamples changed(table);
  ASSERT_TRUE(changed.Shorten(3, 4));
  ASSERT_TRUE(changed.Lengthen(6, 5));
  ASSERT_TRUE(changed.Shorten(6, 2));
  ASSERT_TRUE(changed.Shorten(9, 9));
  const SampleTable expected = TableOf({{3, 10}, {1, 6}, {2, 10}, {1, 13}, {2, 10}, {1, 1}});
  ExpectLookupsOf(changed, expected);
  ExpectRunsOf(changed, expected);
  // A sample never lasts nothing, nor less.
  EXPECT_FALSE(changed.Shorten(9, 1));
  EXPECT_FALSE(changed.Shorten(0, 10));
  EXPECT_FALSE(changed.Shorten(10, 1));  // past the end
  EXPECT_EQ(changed.SampleDuration(0), 10u);
}

TEST(LengthenedSamples, RefusesWhatTheBuilderRefuses) {
  const SampleTable table = TableOf({{2, 10}, {1, 0xFFFFFFF0u}});
  LengthenedSamples lengthened(table);
  EXPECT_FALSE(lengthened.Lengthen(3, 1));           // past the end
  EXPECT_FALSE(lengthened.Lengthen(2, 0x10));        // past 32 bits
  ASSERT_TRUE(lengthened.Lengthen(2, 0x0F));
  EXPECT_FALSE(lengthened.Lengthen(2, 1));           // past 32 bits with what it already got
  ASSERT_TRUE(lengthened.Lengthen(1, 0xFFFFFFF0u));  // another sample still can
  EXPECT_EQ(lengthened.SampleTime(2), 20 + 0xFFFFFFF0ll);
  EXPECT_EQ(lengthened.SampleDuration(2), 0xFFFFFFFFu);
  EXPECT_FALSE(LengthenedSamples(TableOf({})).Lengthen(0, 1));
}

}  // namespace
}  // namespace tvx
