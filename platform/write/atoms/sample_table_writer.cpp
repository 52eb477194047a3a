#include "sample_table_writer.h"

#include <cstdint>
#include <vector>

#include "../../io/atom_types.h"

namespace tvx {
namespace {

void WriteDescriptions(ByteWriter& w, const Media& media, const WrittenDataRefs& refs) {
  std::size_t box = w.BeginBox(atom::kStsd);
  w.VersionFlags(0, 0);
  w.U32(std::uint32_t(media.descriptions.size()));
  for (const SampleDescription& d : media.descriptions) {
    std::size_t start = w.size();
    w.Bytes(d.bytes);
    if (d.bytes.size() < 16) {
      w.Zeros(16 - d.bytes.size());
    }
    // The entry's size always matches its bytes, whatever the source said.
    w.PatchU32(start, std::uint32_t(w.size() - start));
    w.PatchU16(start + 14, refs.Map(d.DataRefIndex()));
  }
  w.EndBox(box);
}

// Runs as written: empty ones dropped, neighbours of the same value merged (edits can leave them
// apart in the model). Counted first, so that the entries are stored in one pass.
template <typename Run, typename Value>
std::uint32_t MergedRunCount(const std::vector<Run>& runs, Value value) {
  std::uint32_t entries = 0;
  const Run* last = nullptr;
  for (const Run& r : runs) {
    if (r.count == 0) continue;
    if (last == nullptr || value(r) != value(*last)) ++entries;
    last = &r;
  }
  return entries;
}

// Stores the runs counted by MergedRunCount as (count, value) pairs.
template <typename Run, typename Value>
void StoreMergedRuns(std::uint8_t* p, const std::vector<Run>& runs, Value value) {
  std::uint8_t* entry = nullptr;
  std::uint32_t count = 0;
  const Run* last = nullptr;
  for (const Run& r : runs) {
    if (r.count == 0) continue;
    if (last != nullptr && value(r) == value(*last)) {
      count += r.count;  // sample counts are 32-bit, so their sum is too
    } else {
      if (entry != nullptr) StoreBigEndian32(entry, count);
      entry = entry == nullptr ? p : entry + 8;
      count = r.count;
      StoreBigEndian32(entry + 4, std::uint32_t(value(r)));
    }
    last = &r;
  }
  if (entry != nullptr) StoreBigEndian32(entry, count);
}

void WriteTimes(ByteWriter& w, const SampleTable& t) {
  auto duration = [](const DurationRun& r) { return r.duration; };
  const std::uint32_t entries = MergedRunCount(t.Durations(), duration);
  std::size_t box = w.BeginBox(atom::kStts);
  w.VersionFlags(0, 0);
  w.U32(entries);
  StoreMergedRuns(w.Extend(8 * std::size_t(entries)), t.Durations(), duration);
  w.EndBox(box);
}

void WriteCompositionOffsets(ByteWriter& w, const SampleTable& t) {
  bool any = false;
  bool negative = false;
  for (const OffsetRun& r : t.CompositionOffsets()) {
    if (r.count == 0) continue;
    any = any || r.offset != 0;
    negative = negative || r.offset < 0;
  }
  if (!any) return;
  auto offset = [](const OffsetRun& r) { return r.offset; };
  const std::uint32_t entries = MergedRunCount(t.CompositionOffsets(), offset);
  std::size_t box = w.BeginBox(atom::kCtts);
  w.VersionFlags(negative ? 1 : 0, 0);
  w.U32(entries);
  StoreMergedRuns(w.Extend(8 * std::size_t(entries)), t.CompositionOffsets(), offset);
  w.EndBox(box);
}

void WriteSyncSamples(ByteWriter& w, const SampleTable& t) {
  if (t.AllSync() || t.SyncSamples().size() == t.SampleCount()) return;
  std::size_t box = w.BeginBox(atom::kStss);
  w.VersionFlags(0, 0);
  w.U32(std::uint32_t(t.SyncSamples().size()));
  std::uint8_t* p = w.Extend(4 * t.SyncSamples().size());
  for (std::uint32_t s : t.SyncSamples()) {
    StoreBigEndian32(p, s + 1);
    p += 4;
  }
  w.EndBox(box);
}

// Samples in chunk i; a chunk of none has no place in stsc or stco.
inline std::uint32_t SamplesInChunk(const SampleTable& t, std::size_t i) {
  const std::uint32_t end = i + 1 < t.Chunks().size() ? t.Chunks()[i + 1].firstSample : t.SampleCount();
  return end - t.Chunks()[i].firstSample;
}

// Stores the stsc entries at out (room for one per chunk) and returns how many there are:
// chunk numbers count only chunks that hold samples.
std::uint32_t ChunkRunEntries(const SampleTable& t, std::uint8_t* out) {
  std::uint32_t entries = 0;
  std::uint32_t used = 0;
  std::uint32_t lastCount = 0;
  std::uint32_t lastDesc = 0;
  for (std::size_t i = 0; i < t.Chunks().size(); ++i) {
    const std::uint32_t count = SamplesInChunk(t, i);
    if (count == 0) continue;
    ++used;
    const std::uint32_t desc = t.Chunks()[i].descIndex;
    if (entries > 0 && count == lastCount && desc == lastDesc) continue;
    StoreBigEndian32(out, used);
    StoreBigEndian32(out + 4, count);
    StoreBigEndian32(out + 8, desc);
    out += 12;
    lastCount = count;
    lastDesc = desc;
    ++entries;
  }
  return entries;
}

void WriteChunks(ByteWriter& w, const SampleTable& t) {
  std::size_t box = w.BeginBox(atom::kStsc);
  w.VersionFlags(0, 0);
  const std::size_t count = w.size();
  w.U32(0);
  // Stored in one pass into room for the most there can be, then cut to what they took.
  const std::size_t start = w.size();
  const std::uint32_t entries = ChunkRunEntries(t, w.Extend(12 * t.Chunks().size()));
  w.bytes().resize(start + 12 * std::size_t(entries));
  w.PatchU32(count, entries);
  w.EndBox(box);
}

void WriteSizes(ByteWriter& w, const SampleTable& t) {
  std::uint32_t constant = t.ConstantSize();
  if (constant == 0 && !t.Sizes().empty()) {
    constant = t.Sizes().front();
    for (std::uint32_t s : t.Sizes()) {
      if (s != constant) {
        constant = 0;
        break;
      }
    }
  }
  std::size_t box = w.BeginBox(atom::kStsz);
  w.VersionFlags(0, 0);
  w.U32(constant);
  w.U32(t.SampleCount());
  if (constant == 0) {
    if (t.Sizes().size() == t.SampleCount()) {
      w.U32Array(t.Sizes().data(), t.Sizes().size());
    } else {
      for (std::uint32_t i = 0; i < t.SampleCount(); ++i) w.U32(t.SampleSize(i));
    }
  }
  w.EndBox(box);
}

void WriteOffsets(ByteWriter& w, const SampleTable& t, std::vector<ChunkOffsetTable>* tables) {
  const bool wide = NeedsLargeOffsets(t);
  std::uint32_t used = 0;
  for (std::size_t i = 0; i < t.Chunks().size(); ++i) used += SamplesInChunk(t, i) > 0;
  std::size_t box = w.BeginBox(wide ? atom::kCo64 : atom::kStco);
  w.VersionFlags(0, 0);
  w.U32(used);
  if (tables != nullptr) tables->push_back({w.size(), used, wide});
  std::uint8_t* p = w.Extend(std::size_t(used) * (wide ? 8 : 4));
  for (std::size_t i = 0; i < t.Chunks().size(); ++i) {
    if (SamplesInChunk(t, i) == 0) continue;
    if (wide) {
      StoreBigEndian64(p, t.Chunks()[i].offset);
      p += 8;
    } else {
      StoreBigEndian32(p, std::uint32_t(t.Chunks()[i].offset));
      p += 4;
    }
  }
  w.EndBox(box);
}

}  // namespace

bool NeedsLargeOffsets(const SampleTable& table) {
  for (const Chunk& c : table.Chunks())
    if (c.offset > 0xFFFFFFFFull) return true;
  return false;
}

std::size_t SampleTableSizeBound(const Media& media) {
  const SampleTable& t = media.samples;
  std::size_t bytes = 1024;
  for (const SampleDescription& d : media.descriptions) bytes += d.bytes.size() + 16;
  // Sizes take room only when they differ: a constant size is one field, however many samples
  // the table claims.
  return bytes + t.Sizes().size() * 4 + t.Chunks().size() * (12 + 8) +
         t.SyncSamples().size() * 4 + (t.Durations().size() + t.CompositionOffsets().size()) * 8;
}

void WriteSampleTable(ByteWriter& w, const Media& media, const WrittenDataRefs& refs,
                      std::vector<ChunkOffsetTable>* chunkOffsets) {
  w.Reserve(SampleTableSizeBound(media));
  std::size_t box = w.BeginBox(atom::kStbl);
  WriteDescriptions(w, media, refs);
  WriteTimes(w, media.samples);
  WriteCompositionOffsets(w, media.samples);
  WriteSyncSamples(w, media.samples);
  WriteChunks(w, media.samples);
  WriteSizes(w, media.samples);
  WriteOffsets(w, media.samples, chunkOffsets);
  w.EndBox(box);
}

}  // namespace tvx
