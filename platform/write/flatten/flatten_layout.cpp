#include "flatten_layout.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "../../model/sample_table_builder.h"

namespace tvx {

namespace {

// Samples that last no time (or a whole table of them) still end a chunk now and then.
constexpr std::uint32_t kMaxSamplesPerChunk = 4096;
constexpr std::uint32_t kNoFile = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kPageBytes = 4096;
// Runs at least this long are aligned: the padding costs them under 1% of their size.
constexpr std::uint64_t kAlignedRunBytes = std::uint64_t(8) << 20;

/// Where a chunk's samples sit in their source file.
struct PieceSource {
  std::uint32_t file = kNoFile;  // index of the source file
  std::uint32_t runs = 0;        // contiguous byte runs of the source it gathers
  std::uint64_t sourceEnd = 0;   // just past the last sample in the source file
};

/// A chunk of the new media with where its samples sit in their source file.
struct Piece {
  LayoutChunk chunk;
  PieceSource source;
};

/// The chunks of one way to cut the media, and where each one's samples sit, side by side: the
/// chosen cut's chunks become the layout's in place, without a copy of a million of them.
struct Pieces {
  std::vector<LayoutChunk> chunks;
  std::vector<PieceSource> sources;
  std::size_t size() const { return chunks.size(); }
  void push_back(const Piece& p) {
    chunks.push_back(p.chunk);
    sources.push_back(p.source);
  }
};

/// Per track and source description (index - 1), an index of the file holding the samples.
std::vector<std::vector<std::uint32_t>> SourceFiles(const FlattenPlan& plan) {
  std::map<std::string, std::uint32_t> ids;
  std::vector<std::vector<std::uint32_t>> files(plan.tracks.size());
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    const Media& media = plan.tracks[i].source->media;
    for (const SampleDescription& d : media.descriptions) {
      const std::uint32_t ref = d.DataRefIndex();
      std::uint32_t id = kNoFile;
      if (ref != 0 && ref <= media.dataRefs.size() && !media.dataRefs[ref - 1].resolvedPath.empty())
        id = ids.emplace(media.dataRefs[ref - 1].resolvedPath, std::uint32_t(ids.size())).first->second;
      files[i].push_back(id);
    }
  }
  return files;
}

/// Gathers the samples of one range into pieces: chunks of at most chunkTicks, also where the
/// description changes and, when splitAtGaps, wherever the next sample does not follow the
/// previous one in its file.
struct Cutter {
  bool splitAtGaps = false;
  Pieces* out = nullptr;
  Piece piece;
  std::int64_t chunkStart = 0;

  void Add(std::uint32_t s, std::int64_t t, std::uint32_t src, std::uint64_t srcAt,
           std::uint32_t desc, std::uint32_t size, std::int64_t chunkTicks, std::uint32_t file,
           const SourceRange& range, double scale, std::uint32_t trackIndex) {
    LayoutChunk& chunk = piece.chunk;
    const bool gap = chunk.count > 0 && srcAt != piece.source.sourceEnd;
    if (chunk.count > 0 && (desc != chunk.descIndex || t - chunkStart >= chunkTicks ||
                            chunk.count >= kMaxSamplesPerChunk || (gap && splitAtGaps))) {
      out->push_back(piece);
      piece = Piece{};
    }
    if (chunk.count == 0) {
      chunk.track = trackIndex;
      chunk.newFirst = s;
      chunk.sourceFirst = src;
      chunk.descIndex = desc;
      chunk.sourceOffset = srcAt;
      chunk.playSeconds = range.playSeconds + double(t - range.newStartTime) / scale;
      piece.source.file = file;
      piece.source.runs = 1;
      chunkStart = t;
    } else if (gap) {
      ++piece.source.runs;
    }
    ++chunk.count;
    chunk.bytes += size;
    piece.source.sourceEnd = srcAt + size;
  }

  void End() {
    if (piece.chunk.count > 0) out->push_back(piece);
    piece = Piece{};
  }
};

/// Cuts one range for every cutter in one walk of its samples.
void CutRange(const TrackPlan& tp, std::uint32_t trackIndex, const SourceRange& range,
              const std::vector<std::uint32_t>& files, double chunkSeconds,
              std::span<Cutter> cutters) {
  const SampleTable& table = tp.target->media.samples;
  const SampleTable& source = tp.source->media.samples;
  const double scale = double(tp.target->media.timeScale);
  const std::int64_t chunkTicks = std::max<std::int64_t>(1, std::int64_t(chunkSeconds * scale));
  if (range.count == 0) return;
  // Where each source sample sits, its description and its decode time, walked chunk by chunk
  // and run by run instead of looked up one by one.
  std::uint32_t src = range.first;
  std::uint32_t srcChunk = source.ChunkIndexOf(src);
  std::uint32_t srcChunkEnd = source.Chunks()[srcChunk].firstSample + source.ChunkSampleCount(srcChunk);
  std::uint64_t srcAt = source.SampleOffset(src);
  std::uint32_t newChunk = table.ChunkIndexOf(range.newFirst);
  std::uint32_t newChunkEnd =
      table.Chunks()[newChunk].firstSample + table.ChunkSampleCount(newChunk);
  auto step = [&](std::uint32_t s, std::int64_t t) {
    if (src >= srcChunkEnd) {
      ++srcChunk;
      srcAt = source.Chunks()[srcChunk].offset;
      srcChunkEnd = source.Chunks()[srcChunk].firstSample + source.ChunkSampleCount(srcChunk);
    }
    while (s >= newChunkEnd && newChunk + 1 < table.Chunks().size()) {
      ++newChunk;
      newChunkEnd = table.Chunks()[newChunk].firstSample + table.ChunkSampleCount(newChunk);
    }
    const std::uint32_t desc = table.Chunks()[newChunk].descIndex;
    const std::uint32_t file = desc - 1 < files.size() ? files[desc - 1] : kNoFile;
    const std::uint32_t size = source.SampleSize(src);
    for (Cutter& cutter : cutters)
      cutter.Add(s, t, src, srcAt, desc, size, chunkTicks, file, range, scale, trackIndex);
    srcAt += size;
    ++src;
  };
  table.ForEachStretch(range.newFirst, range.count,
                       [&](std::uint32_t first, std::uint32_t n, std::int64_t decode,
                           std::uint32_t duration, std::int32_t /*offset*/) {
                         for (std::uint32_t k = 0; k < n; ++k)
                           step(first + k, decode + std::int64_t(k) * duration);
                         return true;
                       });
  for (Cutter& cutter : cutters) cutter.End();
}

/// Whether piece next starts in its file where piece previous ends.
bool Continues(const Pieces& pieces, std::uint32_t previous, std::uint32_t next) {
  const PieceSource& before = pieces.sources[previous];
  return before.file != kNoFile && pieces.sources[next].file == before.file &&
         pieces.chunks[next].sourceOffset == before.sourceEnd;
}

/// Each track's pieces in play order (ties in the order they were cut). A track's pieces are
/// cut range by range in the order its samples are stored, which is nearly always play order:
/// they are sorted only when they are not.
std::vector<std::vector<std::uint32_t>> QueuesByTrack(const Pieces& pieces,
                                                      std::size_t trackCount) {
  std::vector<std::vector<std::uint32_t>> queues(trackCount);
  std::vector<std::size_t> counts(trackCount, 0);
  for (const LayoutChunk& c : pieces.chunks) ++counts[c.track];
  for (std::size_t t = 0; t < trackCount; ++t) queues[t].reserve(counts[t]);
  for (std::uint32_t k = 0; k < pieces.size(); ++k) queues[pieces.chunks[k].track].push_back(k);
  auto earlier = [&](std::uint32_t a, std::uint32_t b) {
    return pieces.chunks[a].playSeconds < pieces.chunks[b].playSeconds;
  };
  for (std::vector<std::uint32_t>& queue : queues)
    if (!std::is_sorted(queue.begin(), queue.end(), earlier))
      std::stable_sort(queue.begin(), queue.end(), earlier);
  return queues;
}

constexpr std::uint32_t kNoPiece = std::numeric_limits<std::uint32_t>::max();

/// The track whose waiting piece goes after piece `last` (kNoPiece before the first): the
/// earliest head (ties by track), unless a head that continues `last` plays less than slack after
/// it (then the first such track). head holds each track's waiting piece, kNoPiece when it has
/// none left. A look at every head: the cheapest way for a few tracks.
std::size_t PickByLooking(const Pieces& pieces, std::span<const std::uint32_t> head,
                          std::uint32_t last, double slack) {
  const std::size_t trackCount = head.size();
  auto play = [&](std::size_t t) { return pieces.chunks[head[t]].playSeconds; };
  std::size_t earliest = trackCount;
  for (std::size_t t = 0; t < trackCount; ++t) {
    if (head[t] == kNoPiece) continue;
    if (earliest == trackCount || play(t) < play(earliest)) earliest = t;
  }
  if (last == kNoPiece) return earliest;
  const double limit = play(earliest) + slack;
  for (std::size_t t = 0; t < trackCount; ++t)
    if (head[t] != kNoPiece && play(t) < limit && Continues(pieces, last, head[t])) return t;
  return earliest;
}

/// Up to this many tracks, looking at every head costs less than keeping them indexed.
constexpr std::size_t kTracksToLookAt = 8;

/// Play order across tracks (ties keep track order), except that a chunk that continues the
/// previous one in its source file goes next when it plays less than slack later than the
/// earliest chunk waiting. A source already interleaved in time order is then followed byte
/// for byte, and its samples copy as a few long runs. Gives indexes into pieces: a movie with a
/// million chunks is ordered without copying them. Past a few tracks, the chunk waiting at the
/// head of each track's queue is found by its play time and by where it starts in its file, so
/// that a movie of thousands of tracks does not look at every track for every chunk.
std::vector<std::uint32_t> Order(const Pieces& pieces, std::size_t trackCount, double slack,
                                 std::uint64_t* copies) {
  const std::vector<std::vector<std::uint32_t>> queues = QueuesByTrack(pieces, trackCount);
  std::vector<std::size_t> heads(trackCount, 0);
  if (trackCount <= kTracksToLookAt) {
    std::array<std::uint32_t, kTracksToLookAt> head{};
    auto waiting = [&](std::size_t t) {
      return heads[t] < queues[t].size() ? queues[t][heads[t]] : kNoPiece;
    };
    for (std::size_t t = 0; t < trackCount; ++t) head[t] = waiting(t);
    std::vector<std::uint32_t> ordered;
    ordered.reserve(pieces.size());
    *copies = 0;
    std::uint32_t last = kNoPiece;
    while (ordered.size() < pieces.size()) {
      const std::size_t pick = PickByLooking(pieces, {head.data(), trackCount}, last, slack);
      const std::uint32_t next = queues[pick][heads[pick]++];
      head[pick] = waiting(pick);
      *copies +=
          pieces.sources[next].runs - (last != kNoPiece && Continues(pieces, last, next) ? 1 : 0);
      ordered.push_back(next);
      last = next;
    }
    return ordered;
  }
  // The heads by play time (the earliest first, ties by track) and by source file and offset
  // (the tracks waiting with a chunk that starts there, again by play time).
  std::set<std::pair<double, std::size_t>> byPlay;
  using Waiting = std::set<std::pair<double, std::size_t>>;
  std::map<std::pair<std::uint32_t, std::uint64_t>, Waiting> byStart;
  auto startOf = [&](std::uint32_t k) {
    return std::make_pair(pieces.sources[k].file, pieces.chunks[k].sourceOffset);
  };
  auto enqueue = [&](std::size_t t) {
    if (heads[t] == queues[t].size()) return;
    const std::uint32_t k = queues[t][heads[t]];
    byPlay.emplace(pieces.chunks[k].playSeconds, t);
    if (pieces.sources[k].file != kNoFile)
      byStart[startOf(k)].emplace(pieces.chunks[k].playSeconds, t);
  };
  auto dequeue = [&](std::size_t t) {
    const std::uint32_t k = queues[t][heads[t]];
    byPlay.erase({pieces.chunks[k].playSeconds, t});
    if (pieces.sources[k].file == kNoFile) return;
    auto at = byStart.find(startOf(k));
    at->second.erase({pieces.chunks[k].playSeconds, t});
    if (at->second.empty()) byStart.erase(at);
  };
  for (std::size_t t = 0; t < trackCount; ++t) enqueue(t);
  std::vector<std::uint32_t> ordered;
  ordered.reserve(pieces.size());
  *copies = 0;
  while (ordered.size() < pieces.size()) {
    const std::size_t earliest = byPlay.begin()->second;
    std::size_t pick = earliest;
    if (!ordered.empty()) {
      const PieceSource& last = pieces.sources[ordered.back()];
      const double limit = pieces.chunks[queues[earliest][heads[earliest]]].playSeconds + slack;
      auto waiting = last.file == kNoFile ? byStart.end()
                                          : byStart.find({last.file, last.sourceEnd});
      // The first track, in track order, of those waiting there in time. Tracks that share
      // their samples all wait at the same place, most of them too late to go next.
      std::size_t first = trackCount;
      if (waiting != byStart.end()) {
        for (const auto& [play, t] : waiting->second) {
          if (!(play < limit)) break;
          first = std::min(first, t);
        }
      }
      if (first != trackCount) pick = first;
    }
    const std::uint32_t next = queues[pick][heads[pick]];
    dequeue(pick);
    ++heads[pick];
    enqueue(pick);
    *copies += pieces.sources[next].runs -
               (!ordered.empty() && Continues(pieces, ordered.back(), next) ? 1 : 0);
    ordered.push_back(next);
  }
  return ordered;
}

/// One way to cut the media into chunks, and the order to write them in.
struct Candidate {
  Pieces pieces;
  std::vector<std::uint32_t> order;  // indexes into pieces
  std::uint64_t copies = 0;          // contiguous runs the copy will take
};

}  // namespace

OSErr LayOutMedia(FlattenPlan* plan, double chunkSeconds, FlattenLayout* layout) {
  const std::vector<std::vector<std::uint32_t>> files = SourceFiles(*plan);
  // Two candidates: chunks of about chunkSeconds, and chunks cut where the source's bytes
  // break off. The second makes more (smaller) chunks, so it has to earn them by copying in
  // far fewer runs; it does when the source is already finely interleaved in time order.
  Candidate candidates[2];
  Cutter cutters[2];
  for (int split = 0; split < 2; ++split) {
    cutters[split].splitAtGaps = split == 1;
    cutters[split].out = &candidates[split].pieces;
  }
  // Cut where the source's bytes break off, there are about as many pieces as source chunks.
  std::size_t sourceChunks = 0;
  for (const TrackPlan& tp : plan->tracks) sourceChunks += tp.target->media.samples.Chunks().size();
  candidates[1].pieces.chunks.reserve(sourceChunks + sourceChunks / 8);
  candidates[1].pieces.sources.reserve(sourceChunks + sourceChunks / 8);
  for (std::uint32_t i = 0; i < plan->tracks.size(); ++i)
    for (const SourceRange& range : plan->tracks[i].ranges)
      CutRange(plan->tracks[i], i, range, files[i], chunkSeconds, cutters);
  for (Candidate& c : candidates) {
    // Half a chunk of slack: enough for the edit list shifts (sound priming, decode delay)
    // between a muxer's decode-time order and play order, too little for a track stored on its
    // own to run a chunk ahead of the others.
    c.order = Order(c.pieces, plan->tracks.size(), chunkSeconds / 2, &c.copies);
  }
  Candidate& chosen =
      candidates[1].copies * 4 <= candidates[0].copies ? candidates[1] : candidates[0];
  Pieces& pieces = chosen.pieces;
  std::vector<std::uint32_t>& order = chosen.order;
  const std::size_t count = order.size();

  layout->alignedRuns = 0;
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < count; ++k) {
    LayoutChunk& chunk = pieces.chunks[order[k]];
    if (k == 0 || !Continues(pieces, order[k - 1], order[k])) {
      std::uint64_t run = chunk.bytes;
      for (std::size_t j = k + 1; j < count && Continues(pieces, order[j - 1], order[j]); ++j)
        run += pieces.chunks[order[j]].bytes;
      if (run >= kAlignedRunBytes) {
        // Where the run starts within a copy block: where its first byte sits in its page.
        const std::uint64_t want = chunk.sourceOffset % kPageBytes;
        at += (want + kCopyBlockBytes - at % kCopyBlockBytes) % kCopyBlockBytes;
        ++layout->alignedRuns;
      }
    }
    chunk.offset = at;
    at += chunk.bytes;
  }
  layout->totalBytes = at;
  layout->copyRuns = chosen.copies;
  // The chunks into file order where they are, cycle by cycle: place k takes the chunk at
  // order[k], and a place filled points at itself.
  std::vector<LayoutChunk>& cut = pieces.chunks;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (order[k] == k) continue;
    const LayoutChunk held = cut[k];
    std::uint32_t j = k;
    while (order[j] != k) {
      const std::uint32_t from = order[j];
      cut[j] = cut[from];
      order[j] = j;
      j = from;
    }
    cut[j] = held;
    order[j] = j;
  }
  layout->chunks = std::move(cut);

  // The new chunk tables list chunks in sample order, whatever their order in the file.
  layout->trackChunks.assign(plan->tracks.size(), {});
  for (std::uint32_t k = 0; k < layout->chunks.size(); ++k)
    layout->trackChunks[layout->chunks[k].track].push_back(k);
  for (std::uint32_t i = 0; i < plan->tracks.size(); ++i) {
    std::vector<std::uint32_t>& order = layout->trackChunks[i];
    // Mostly already so: a track's chunks are written in play order.
    auto before = [&](std::uint32_t a, std::uint32_t b) {
      return layout->chunks[a].newFirst < layout->chunks[b].newFirst;
    };
    if (!std::is_sorted(order.begin(), order.end(), before))
      std::sort(order.begin(), order.end(), before);
    Media& media = plan->tracks[i].target->media;
    SampleTableBuilder table = std::move(media.samples).Reopen();
    std::vector<Chunk>& chunks = table.MutableChunks();
    chunks.clear();
    chunks.reserve(order.size());
    const std::vector<std::uint32_t>& descs = plan->tracks[i].descriptionMap;
    for (std::uint32_t k : order) {
      const LayoutChunk& c = layout->chunks[k];
      // A description the plan did not map has no place in the new media.
      if (c.descIndex == 0 || c.descIndex > descs.size()) return invalidSampleTable;
      chunks.push_back({c.offset, c.newFirst, descs[c.descIndex - 1]});
    }
    if (OSErr err = std::move(table).Finish(std::uint32_t(media.descriptions.size()), &media.samples);
        err != noErr)
      return err;
  }
  return noErr;
}

OSErr PlaceMedia(FlattenPlan* plan, const FlattenLayout& layout, std::uint64_t base) {
  for (std::size_t i = 0; i < plan->tracks.size(); ++i) {
    Media& media = plan->tracks[i].target->media;
    const std::vector<std::uint32_t>& order = layout.trackChunks[i];
    SampleTableBuilder table = std::move(media.samples).Reopen();
    const std::size_t chunks = table.Chunks().size();
    for (std::size_t k = 0; k < order.size() && k < chunks; ++k)
      table.SetChunkOffset(k, base + layout.chunks[order[k]].offset);
    if (OSErr err = std::move(table).Finish(std::uint32_t(media.descriptions.size()), &media.samples);
        err != noErr)
      return err;
  }
  return noErr;
}

}  // namespace tvx
