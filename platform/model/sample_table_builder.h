// Builds a SampleTable: the parsers fill its tables, importers and joins append samples, and
// Finish() checks that everything holds together before handing out the immutable table.
#pragma once

#include <cstdint>
#include <vector>

#include "sample_table.h"

namespace tvx {

class SampleTableBuilder {
 public:
  SampleTableBuilder() = default;

  std::uint32_t SampleCount() const { return s_.sampleCount; }
  const std::vector<Chunk>& Chunks() const { return s_.chunks; }
  std::uint32_t ConstantSize() const { return s_.constantSize; }
  const std::vector<std::uint32_t>& Sizes() const { return s_.sizes; }
  const std::vector<DurationRun>& Durations() const { return s_.durations; }
  const std::vector<OffsetRun>& CompositionOffsets() const { return s_.compositionOffsets; }
  bool AllSync() const { return s_.allSync; }
  const std::vector<std::uint32_t>& SyncSamples() const { return s_.syncSamples; }
  /// Total duration of the samples so far.
  std::int64_t Duration() const;

  // Direct access for code that fills whole tables (parsers, layouts). Each one assumes the
  // table it hands out changes anywhere, so the next finish rebuilds and rechecks all of it.
  void SetSampleCount(std::uint32_t count);
  void SetConstantSize(std::uint32_t size);
  void SetAllSync(bool allSync);
  std::vector<Chunk>& MutableChunks();
  std::vector<std::uint32_t>& MutableSizes();
  std::vector<DurationRun>& MutableDurations();
  std::vector<OffsetRun>& MutableCompositionOffsets();
  std::vector<std::uint32_t>& MutableSyncSamples();
  /// Moves one chunk (chunk < Chunks().size()). Offsets are not among what a finish checks, so
  /// placing every chunk anew does not make the next finish check them all again.
  void SetChunkOffset(std::size_t chunk, std::uint64_t offset) { s_.chunks[chunk].offset = offset; }

  /// Appends samples [first, first + count) of src. Description indexes are mapped through
  /// descMap (src index - 1 -> this table's index). When the media time scales differ, durations
  /// are converted by rounding each sample's cumulative start time, so no drift builds up, and a
  /// sample that lasts never becomes empty. On failure nothing changes: invalidDuration when a
  /// converted duration needs more than 32 bits, invalidTime for a composition offset,
  /// invalidSampleTable when src does not hold together or descMap has no entry for one of its
  /// descriptions, memFullErr past 2^32-1 samples.
  [[nodiscard]] OSErr AppendRange(const SampleTable& src, std::uint32_t first, std::uint32_t count,
                                  const std::vector<std::uint32_t>& descMap,
                                  std::int32_t srcTimeScale, std::int32_t dstTimeScale);

  /// Appends one sample at the end (importers, fragments, rewritten media).
  /// A new chunk starts when newChunk is set or the description changes.
  void AppendSample(std::uint64_t offset, std::uint32_t size, std::uint32_t duration,
                    std::int32_t compositionOffset, bool sync, std::uint32_t descIndex,
                    bool newChunk);

  /// Lengthens one sample's duration by extra media units: every later sample starts (and
  /// shows) that much later. False, with the table unchanged, when the sample is past the end
  /// or the duration would not fit 32 bits.
  [[nodiscard]] bool ExtendSampleDuration(std::uint32_t sample, std::uint32_t extra);

  /// Gives every sample of no duration at the end of the table one media unit, so that more
  /// samples can follow them: a sample may last nothing only at the end of a table. The units
  /// come out of the sample before them when it lasts longer than they need, so nothing moves
  /// and those samples stay inside what showed the table's end; otherwise the table grows by a
  /// unit per such sample. Returns the units it grew by.
  std::uint32_t SettleTrailingEmptySamples();

  /// Checks that the tables agree with each other (counts add up, chunks ordered, description
  /// indexes in 1...descriptionCount, sync samples ascending and inside) and builds the lookup
  /// prefixes into *out. invalidSampleTable, with *out untouched, when they do not; the builder
  /// is left empty either way.
  [[nodiscard]] OSErr Finish(std::uint32_t descriptionCount, SampleTable* out) &&;

 private:
  friend class SampleTable;
  SampleTableState s_;
  /// Checks what changed since the last finish; true when the tables hold together.
  bool CheckNew(std::uint32_t descriptionCount);
};

}  // namespace tvx
