/*
 * Tests SampleTable lookups and SampleTableBuilder against a ten-sample fixture. The lookups read
 * byte offsets, times, chunks, descriptions and sync samples from run-length tables. Finish
 * refuses builders whose parts disagree, and leaves its output table as it was when it refuses. A
 * table reopened, edited and finished again matches one built in one go. AppendRange copies sample
 * ranges across chunks, remapping description indexes and converting time scales. The fixture
 * builder is returned unfinished so that each refusal case can spoil one field before Finish runs.
 */
#include "platform/model/sample_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/model/sample_table_builder.h"
#include "unit/model/table_edits.h"

namespace tvx {
namespace {

using table_edits::Finished;

// Ten samples of 100 bytes, duration 10, in chunks of 4, 4 and 2, sync at 0 and 5.
SampleTableBuilder TenSampleBuilder() {
  SampleTableBuilder b;
  // The chunk, duration and sync tables below must all account for exactly these ten samples, or
  // Finish refuses.
  b.SetSampleCount(10);
  // Each chunk is {byte offset, first sample, description index}: samples 0-3 start at 1000, 4-7
  // at 5000, and 8-9 at 9000 under description 2.
  b.MutableChunks() = {{1000, 0, 1}, {5000, 4, 1}, {9000, 8, 2}};
  b.SetConstantSize(100);
  // One run of ten samples lasting 10 each, so the table lasts 100.
  b.MutableDurations() = {{10, 10}};
  b.MutableSyncSamples() = {0, 5};
  return b;
}

// Finished against two descriptions because the last chunk names description 2.
SampleTable TenSamples() { return Finished(TenSampleBuilder(), 2); }

TEST(SampleTable, LookupsFollowTheRunLengthTables) {
  SampleTable t = TenSamples();
  EXPECT_EQ(t.Duration(), 100);
  struct Case {
    std::uint32_t sample;
    std::uint64_t offset;
    std::int64_t time;
    std::uint32_t chunk;
    std::uint32_t desc;
    std::uint32_t sync;
  };
  // Sample 6 is the third sample of the chunk starting at sample 4, so its offset is 5000 + 2 x
  // 100 = 5200; its time is 6 x 10 = 60, and the latest sync at or before it is 5.
  for (const Case& c : {Case{0, 1000, 0, 0, 1, 0}, Case{3, 1300, 30, 0, 1, 0},
                        Case{4, 5000, 40, 1, 1, 0}, Case{6, 5200, 60, 1, 1, 5},
                        Case{9, 9100, 90, 2, 2, 5}}) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(t.SampleOffset(c.sample), c.offset);
    EXPECT_EQ(t.SampleTime(c.sample), c.time);
    EXPECT_EQ(t.ChunkIndexOf(c.sample), c.chunk);
    EXPECT_EQ(t.DescriptionIndex(c.sample), c.desc);
    EXPECT_EQ(t.SyncAtOrBefore(c.sample), c.sync);
    EXPECT_EQ(t.SampleAtTime(c.time), c.sample);
    // A time 9 units in is still inside the sample's 10-unit duration, so it maps to the same
    // sample.
    EXPECT_EQ(t.SampleAtTime(c.time + 9), c.sample);
    const std::optional<SampleInfo> info = t.Sample(c.sample);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->offset, c.offset);
    EXPECT_EQ(info->time, c.time);
    EXPECT_EQ(info->descIndex, c.desc);
    EXPECT_EQ(info->size, 100u);
    EXPECT_EQ(info->duration, 10u);
    // sync is true only where the sample is itself listed, here samples 0 and 5.
    EXPECT_EQ(info->sync, c.sync == c.sample);
  }
  EXPECT_EQ(t.SampleAtTime(1000), 9u);  // past the end: the last sample
}

TEST(SampleTable, ASampleLookupPastTheEndReportsIt) {
  const SampleTable t = TenSamples();
  EXPECT_TRUE(t.Sample(9).has_value());
  EXPECT_FALSE(t.Sample(10).has_value());
  // A huge index is reported as past the end, and so is sample 0 of an empty table.
  EXPECT_FALSE(t.Sample(UINT32_MAX).has_value());
  EXPECT_FALSE(SampleTable().Sample(0).has_value());
}

TEST(SampleTableBuilder, FinishRefusesTablesThatDoNotHoldTogether) {
  struct Case {
    const char* what;
    std::function<void(SampleTableBuilder&)> spoil;
    // Defaults to the two descriptions the fixture needs; only the description case passes 1, so
    // chunk 2's description 2 is out of range.
    std::uint32_t descriptions = 2;
  };
  const Case cases[] = {
      {"durations cover too few samples", [](SampleTableBuilder& b) { b.MutableDurations() = {{9, 10}}; }},
      {"durations cover too many samples", [](SampleTableBuilder& b) { b.MutableDurations() = {{6, 10}, {5, 1}}; }},
      {"duration counts past 32 bits",
       [](SampleTableBuilder& b) { b.MutableDurations() = {{UINT32_MAX, 1}, {11, 1}}; }},
      {"per-sample sizes of another count",
       [](SampleTableBuilder& b) {
         // With no constant size, nine per-sample sizes cover only nine of the ten samples.
         b.SetConstantSize(0);
         b.MutableSizes().assign(9, 100);
       }},
      {"composition offsets of another count",
       [](SampleTableBuilder& b) { b.MutableCompositionOffsets() = {{4, 1}, {5, 0}}; }},
      {"no chunks", [](SampleTableBuilder& b) { b.MutableChunks().clear(); }},
      {"first chunk past sample 0", [](SampleTableBuilder& b) { b.MutableChunks()[0].firstSample = 1; }},
      {"chunks out of order", [](SampleTableBuilder& b) { b.MutableChunks()[1].firstSample = 9; }},
      {"chunk past the last sample", [](SampleTableBuilder& b) { b.MutableChunks()[2].firstSample = 10; }},
      {"description index 0", [](SampleTableBuilder& b) { b.MutableChunks()[1].descIndex = 0; }},
      {"description index past the count", [](SampleTableBuilder&) {}, 1},
      {"sync sample past the end", [](SampleTableBuilder& b) { b.MutableSyncSamples() = {0, 10}; }},
      {"sync samples not ascending", [](SampleTableBuilder& b) { b.MutableSyncSamples() = {5, 5}; }},
  };
  {
    SampleTable good;
    // The unspoiled fixture finishes cleanly, so each refusal below comes from the one field its
    // case spoils.
    ASSERT_EQ(TenSampleBuilder().Finish(2, &good), noErr);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleTableBuilder b = TenSampleBuilder();
    c.spoil(b);
    // out starts as a valid ten-sample table so that a refused Finish can be seen to leave it
    // untouched.
    SampleTable out = TenSamples();
    EXPECT_EQ(std::move(b).Finish(c.descriptions, &out), invalidSampleTable);
    EXPECT_EQ(out.SampleCount(), 10u);  // left as it was
  }
}

// Finishing after a reopen checks what changed, and still everything that could have.
TEST(SampleTableBuilder, FinishAfterReopenChecksWhatChanged) {
  struct Case {
    const char* what;
    std::function<void(SampleTableBuilder&)> edit;
    std::uint32_t descriptions;
    OSErr status;
  };
  const Case cases[] = {
      {"nothing", [](SampleTableBuilder&) {}, 2, noErr},
      {"an appended sample", [](SampleTableBuilder& b) { b.AppendSample(0, 100, 10, 0, true, 2, false); },
       2, noErr},
      {"an appended sample names a missing description",
       [](SampleTableBuilder& b) { b.AppendSample(0, 100, 10, 0, true, 3, false); }, 2, invalidSampleTable},
      {"fewer descriptions than a chunk checked before names", [](SampleTableBuilder&) {}, 1,
       invalidSampleTable},
      {"a chunk checked before edited out of order",
       [](SampleTableBuilder& b) { b.MutableChunks()[1].firstSample = 9; }, 2, invalidSampleTable},
      {"a sync sample checked before edited past the end",
       [](SampleTableBuilder& b) { b.MutableSyncSamples()[0] = 10; }, 2, invalidSampleTable},
      {"the sample count cut below a chunk",
       [](SampleTableBuilder& b) {
         // The durations are cut to match, so only the chunk starting at sample 8 lies past the
         // new end.
         b.SetSampleCount(8);
         b.MutableDurations() = {{8, 10}};
       },
       2, invalidSampleTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a table that already passed Finish once, then edits the reopened
    // builder.
    SampleTableBuilder b = TenSamples().Reopen();
    c.edit(b);
    SampleTable out;
    EXPECT_EQ(std::move(b).Finish(c.descriptions, &out), c.status);
  }
}

TEST(SampleTableBuilder, ReopenAppendAndFinishEqualsBuildingInOneGo) {
  SampleTableBuilder whole;
  SampleTable pieces;
  for (std::uint32_t s = 0; s < 300; ++s) {
    // Sizes cycle through 10-16, and the duration steps from 10 to 20 at sample 150, splitting the
    // duration runs.
    const std::uint32_t size = 10 + s % 7, duration = s < 150 ? 10 : 20;
    const std::int32_t offset = s % 3 == 0 ? 0 : 20;
    // A sync sample every 25 samples and a new chunk every 40; the description index moves from 1
    // to 2 at sample 200, hence Finish against 2.
    const bool sync = s % 25 == 0, newChunk = s % 40 == 0;
    whole.AppendSample(1000 + 50 * s, size, duration, offset, sync, 1 + s / 200, newChunk);
    // pieces is moved into the builder and refilled by Finish, so every sample costs one full
    // reopen and finish.
    SampleTableBuilder open = std::move(pieces).Reopen();
    open.AppendSample(1000 + 50 * s, size, duration, offset, sync, 1 + s / 200, newChunk);
    ASSERT_EQ(std::move(open).Finish(2, &pieces), noErr);
  }
  const SampleTable built = Finished(std::move(whole), 2);
  ASSERT_EQ(pieces.SampleCount(), built.SampleCount());
  EXPECT_EQ(pieces.Duration(), built.Duration());
  EXPECT_EQ(pieces.Chunks().size(), built.Chunks().size());
  for (std::uint32_t s = 0; s < built.SampleCount(); ++s) {
    const SampleInfo a = *pieces.Sample(s), b = *built.Sample(s);
    ASSERT_EQ(a.offset, b.offset) << s;
    ASSERT_EQ(a.time, b.time) << s;
    ASSERT_EQ(a.duration, b.duration) << s;
    ASSERT_EQ(a.compositionOffset, b.compositionOffset) << s;
    ASSERT_EQ(a.descIndex, b.descIndex) << s;
    ASSERT_EQ(a.sync, b.sync) << s;
    ASSERT_EQ(pieces.SampleAtTime(a.time), built.SampleAtTime(b.time)) << s;
  }
}

TEST(SampleTableBuilder, ExtendSampleDurationShiftsLaterSamples) {
  // Runs of 4 x 10, 3 x 20 and 3 x 30; every case is done on the finished table reopened, so
  // prefixes kept from the finish must be redone where the runs split.
  struct Case {
    std::uint32_t sample;
    std::uint32_t extra;
    bool done;
  };
  // Sample 4 lasts 20, so an extra of UINT32_MAX - 19 would give UINT32_MAX + 1 and is refused,
  // while UINT32_MAX - 20 reaches UINT32_MAX exactly. Sample 10 is past the end.
  for (const Case& c : {Case{0, 5, true}, Case{2, 5, true}, Case{5, 1, true}, Case{9, 7, true},
                        Case{10, 5, false}, Case{4, UINT32_MAX - 19, false}, Case{4, UINT32_MAX - 20, true}}) {
    SCOPED_TRACE(c.sample);
    SampleTableBuilder b;
    // Sample s lasts 10 for s < 4, 20 for s < 7 and 30 otherwise.
    for (std::uint32_t s = 0; s < 10; ++s) b.AppendSample(s, 1, s < 4 ? 10 : s < 7 ? 20 : 30, 0, true, 1, false);
    const SampleTable before = Finished(std::move(b));
    // A copy is reopened, so before stays intact for the comparison.
    SampleTableBuilder open = SampleTable(before).Reopen();
    EXPECT_EQ(open.ExtendSampleDuration(c.sample, c.extra), c.done);
    const SampleTable after = Finished(std::move(open));
    // A refused extension must leave every time and duration unchanged.
    const std::int64_t extra = c.done ? c.extra : 0;
    EXPECT_EQ(after.Duration(), before.Duration() + extra);
    for (std::uint32_t s = 0; s < 10; ++s) {
      EXPECT_EQ(after.SampleTime(s), before.SampleTime(s) + (s > c.sample ? extra : 0)) << s;
      EXPECT_EQ(after.SampleDuration(s), before.SampleDuration(s) + (s == c.sample ? extra : 0)) << s;
    }
  }
}

TEST(SampleTableBuilder, AppendRangeStartsMidChunkAndKeepsSyncAndDescriptions) {
  SampleTable src = TenSamples();
  SampleTableBuilder dst;
  // The map sends source description 1 to 7 and 2 to 8. The equal time scales keep each duration
  // at 10, so six samples last 60.
  ASSERT_EQ(dst.AppendRange(src, 3, 6, {7, 8}, 600, 600), noErr);  // samples 3..8
  EXPECT_EQ(dst.Duration(), 60);
  SampleTable first = Finished(std::move(dst), 8);
  EXPECT_EQ(first.SampleCount(), 6u);
  // Sample 3 comes from source chunk 0, 4-7 from chunk 1 and 8 from chunk 2, giving three chunks.
  ASSERT_EQ(first.Chunks().size(), 3u);
  EXPECT_EQ(first.SampleOffset(0), 1300u);  // sample 3 of the source
  EXPECT_EQ(first.SampleOffset(1), 5000u);
  EXPECT_EQ(first.SampleOffset(5), 9000u);
  EXPECT_EQ(first.DescriptionIndex(0), 7u);
  EXPECT_EQ(first.DescriptionIndex(5), 8u);
  EXPECT_FALSE(first.AllSync());
  // Source sync sample 5 is the third appended sample, index 2; source sample 0 lies outside the
  // range.
  EXPECT_EQ(first.SyncSamples(), std::vector<std::uint32_t>({2}));  // source sample 5
  EXPECT_EQ(first.Duration(), 60);

  // A second append keeps the first part's samples addressable.
  SampleTableBuilder more = std::move(first).Reopen();
  // Source samples 0 and 1 land at indexes 6 and 7, with source chunk 0's offsets of 1000 and
  // 1100.
  ASSERT_EQ(more.AppendRange(src, 0, 2, {7, 8}, 600, 600), noErr);
  const SampleTable both = Finished(std::move(more), 8);
  EXPECT_EQ(both.SampleCount(), 8u);
  EXPECT_EQ(both.SampleOffset(6), 1000u);
  EXPECT_EQ(both.SampleOffset(7), 1100u);
  // Source sync sample 0 becomes index 6, after the earlier 2.
  EXPECT_EQ(both.SyncSamples(), std::vector<std::uint32_t>({2, 6}));
}

TEST(SampleTableBuilder, AppendRangeRefusesADescriptionMissingFromItsMap) {
  const SampleTable src = TenSamples();
  SampleTableBuilder dst;
  // One sample in its own chunk, so any half-done append would show in the counts checked below.
  dst.AppendSample(0, 5, 10, 0, true, 1, true);
  // Samples 6..9 reach chunk 3, which names description 2: the map has only 1.
  EXPECT_EQ(dst.AppendRange(src, 6, 4, {1}, 600, 600), invalidSampleTable);
  // The refusal leaves both the sample count and the chunk list as they were before the call.
  EXPECT_EQ(dst.SampleCount(), 1u);  // nothing half appended
  EXPECT_EQ(dst.Chunks().size(), 1u);
  // Samples 0-7 use only chunks 0 and 1, both description 1, giving 1 + 8 = 9 samples.
  EXPECT_EQ(dst.AppendRange(src, 0, 8, {1}, 600, 600), noErr);  // chunk 3 not reached
  EXPECT_EQ(dst.SampleCount(), 9u);
}

TEST(SampleTableBuilder, AppendRangeConvertsTimeScalesWithoutDrift) {
  // 1000 samples of 1001/30000 s (29.97 fps) into a media of time scale 600.
  SampleTableBuilder b;
  b.SetSampleCount(1000);
  b.MutableChunks() = {{0, 0, 1}};
  b.SetConstantSize(10);
  b.MutableDurations() = {{1000, 1001}};
  const SampleTable src = Finished(std::move(b));
  SampleTableBuilder dst;
  // Each source duration of 1001 at 30000 is 20.02 units at 600; the total is 1000 x 1001 / 50 =
  // 20020.
  ASSERT_EQ(dst.AppendRange(src, 0, 1000, {1}, 30000, 600), noErr);
  const SampleTable t = Finished(std::move(dst));
  // Total is the rounded whole, not 1000 x round(20.02).
  EXPECT_EQ(t.Duration(), 20020);
  // Sample 500 starts at 500 x 1001 / 50 = 10010, not 500 x 20 = 10000.
  EXPECT_EQ(t.SampleTime(500), 10010);
}

TEST(SampleTableBuilder, MixedSizesExpandToAPerSampleTable) {
  SampleTableBuilder b;
  b.AppendSample(0, 100, 10, 0, true, 1, true);
  b.AppendSample(100, 100, 10, 0, false, 1, false);
  // This is the first size that differs from the others, and the first nonzero composition offset.
  b.AppendSample(200, 50, 10, 5, true, 1, false);
  const SampleTable dst = Finished(std::move(b));
  EXPECT_EQ(dst.SampleSize(0), 100u);
  EXPECT_EQ(dst.SampleSize(2), 50u);
  EXPECT_EQ(dst.SampleOffset(2), 200u);
  EXPECT_EQ(dst.CompositionOffset(0), 0);
  EXPECT_EQ(dst.CompositionOffset(2), 5);
  EXPECT_FALSE(dst.IsSync(1));
  EXPECT_TRUE(dst.IsSync(2));
  // Only the first sample asked for a new chunk, so all three stay in one.
  EXPECT_EQ(dst.Chunks().size(), 1u);
}

TEST(SampleTableBuilder, ZeroSizedFirstSampleKeepsOneSizePerSample) {
  SampleTableBuilder b;
  // The first two sizes are 0, yet all three sizes are kept, one per sample.
  b.AppendSample(0, 0, 10, 0, true, 1, true);
  b.AppendSample(0, 0, 10, 0, true, 1, false);
  b.AppendSample(0, 7, 10, 0, true, 1, false);
  const SampleTable t = Finished(std::move(b));
  EXPECT_EQ(t.Sizes(), std::vector<std::uint32_t>({0, 0, 7}));
}

}  // namespace
}  // namespace tvx

// Offsets inside one long chunk come from per-block byte sums: equal to a walk from the chunk's
// start for every sample, also after appending (blocks extended, not rebuilt) and across chunks.
TEST(SampleTable, OffsetsInsideLongChunksMatchAWalk) {
  tvx::SampleTableBuilder b;
  for (std::uint32_t s = 0; s < 1000; ++s)
    b.AppendSample(s < 700 ? 5000 : 900000, 1 + s % 7, 10, 0, true, 1, s == 0 || s == 700);
  const tvx::SampleTable src = table_edits::Finished(std::move(b));
  tvx::SampleTableBuilder open = tvx::SampleTable(src).Reopen();
  // The table is reopened and its own samples 650-949 are appended, a range that crosses the chunk
  // boundary at 700.
  ASSERT_EQ(open.AppendRange(src, 650, 300, {1}, 600, 600), noErr);
  const tvx::SampleTable t = table_edits::Finished(std::move(open));
  for (std::uint32_t s = 0; s < t.SampleCount(); ++s) {
    const tvx::Chunk& chunk = t.Chunks()[t.ChunkIndexOf(s)];
    // Reference: the chunk's offset plus the sizes of every earlier sample in the same chunk.
    std::uint64_t walked = chunk.offset;
    for (std::uint32_t k = chunk.firstSample; k < s; ++k) walked += t.SampleSize(k);
    ASSERT_EQ(t.SampleOffset(s), walked) << s;
  }
}
