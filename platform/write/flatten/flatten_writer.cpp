#include "flatten_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "../../io/atom_types.h"
#include "../../io/big_endian.h"
#include "../../system/atomic_file.h"
#include "flatten_layout.h"
#include "flatten_plan.h"
#include "flatten_sources.h"
#include "parameter_sets.h"
#include "../atoms/movie_atom_writer.h"
#include "../../system/progress_line.h"

namespace tvx {

namespace {


/// 'mdat' header for payload bytes; the 64-bit form when the atom passes 4 GiB.
std::vector<std::uint8_t> MediaDataHeader(std::uint64_t payload) {
  std::vector<std::uint8_t> h;
  if (payload + 8 > std::numeric_limits<std::uint32_t>::max()) {
    h.resize(16);
    StoreBigEndian32(h.data(), 1);
    StoreBigEndian32(h.data() + 4, atom::kMdat);
    StoreBigEndian64(h.data() + 8, payload + 16);
  } else {
    h.resize(8);
    StoreBigEndian32(h.data(), std::uint32_t(payload + 8));
    StoreBigEndian32(h.data() + 4, atom::kMdat);
  }
  return h;
}

/// For every track and sample description, the copier's index of the file holding its samples.
/// The copier opens each file again as it was checked: as media when followed to, and only
/// the same file.
OSErr AddSources(const PlanSources& planSources, MediaCopier* copier,
                 std::vector<std::vector<std::uint32_t>>* sources) {
  std::vector<std::uint32_t> index(planSources.paths.size());
  for (std::size_t k = 0; k < planSources.paths.size(); ++k) {
    if (OSErr err = copier->AddSource(planSources.paths[k], &index[k], planSources.identities[k],
                                      planSources.followed[k]);
        err != noErr)
      return err;
  }
  *sources = planSources.byDescription;
  for (std::vector<std::uint32_t>& track : *sources)
    for (std::uint32_t& source : track)
      if (source != PlanSources::kNoSource) source = index[source];
  return noErr;
}

/// Where the copy of one track stopped: the next chunk usually continues from there, which
/// spares a walk from the start of a long source chunk.
struct SourceCursor {
  std::uint32_t sample = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t offset = 0;
  std::uint32_t chunk = 0;  // the source chunk holding that sample
};

/// Copies every chunk's samples to base + the chunk's offset: one range per stretch of samples
/// that lie together in a source chunk.
OSErr CopyMedia(const FlattenPlan& plan, const FlattenLayout& layout,
                const std::vector<std::vector<std::uint32_t>>& sources, std::uint64_t base,
                MediaCopier* copier) {
  std::vector<SourceCursor> cursors(plan.tracks.size());
  for (const LayoutChunk& c : layout.chunks) {
    const SampleTable& table = plan.tracks[c.track].source->media.samples;
    const std::uint32_t source = sources[c.track][c.descIndex - 1];
    SourceCursor& cursor = cursors[c.track];
    std::uint32_t s = c.sourceFirst;
    const std::uint32_t end = c.sourceFirst + c.count;
    std::uint32_t chunk = cursor.sample == s ? cursor.chunk : table.ChunkIndexOf(s);
    std::uint64_t from = cursor.sample == s ? cursor.offset : table.SampleOffset(s);
    std::uint32_t chunkEnd = table.Chunks()[chunk].firstSample + table.ChunkSampleCount(chunk);
    std::uint64_t to = base + c.offset;
    while (s < end) {
      if (s >= chunkEnd) {
        ++chunk;
        from = table.Chunks()[chunk].offset;
        chunkEnd = table.Chunks()[chunk].firstSample + table.ChunkSampleCount(chunk);
        continue;
      }
      const std::uint32_t stop = std::min(end, chunkEnd);
      // A chunk that lies within one source chunk was summed when it was cut.
      const bool whole = s == c.sourceFirst && stop == end;
      const std::uint64_t bytes = whole ? c.bytes : table.BytesBetween(s, stop);
      if (OSErr err = copier->Copy(source, from, bytes, to); err != noErr) return err;
      from += bytes;
      to += bytes;
      s = stop;
    }
    // Where the next sample is: here, or at the start of the next chunk.
    if (s == chunkEnd && chunk + 1 < table.Chunks().size()) {
      ++chunk;
      from = table.Chunks()[chunk].offset;
    }
    cursor.sample = s;
    cursor.offset = from;
    cursor.chunk = chunk;
  }
  return copier->Finish();
}

/// 'free' atom of size bytes (at least 8).
std::vector<std::uint8_t> FreeAtom(std::uint64_t size) {
  std::vector<std::uint8_t> pad(size, 0);
  StoreBigEndian32(pad.data(), std::uint32_t(size));
  StoreBigEndian32(pad.data() + 4, atom::kFree);
  return pad;
}

/// Sizes the movie atom that precedes the media: the header's size moves the media, which can
/// turn stco into co64 or change what compresses, so repeat until it fits its own reservation
/// (the rest becomes a 'free' atom). prefix: the bytes before the media data besides the
/// reservation; alignment: what the media data's start must be a multiple of.
OSErr BuildLeadingMovieAtom(FlattenPlan* plan, const FlattenLayout& layout,
                            const MovieAtomOptions& atomOptions, std::uint64_t prefix,
                            std::uint64_t alignment, std::vector<std::uint8_t>* moov,
                            std::uint64_t* reserved) {
  auto aligned = [&](std::uint64_t r) {
    return (prefix + r + alignment - 1) / alignment * alignment - prefix;
  };
  // The smallest reservation that holds size bytes (the rest must be room for a 'free' atom).
  auto least = [&](std::uint64_t size) {
    const std::uint64_t r = aligned(size);
    return r == size || r >= size + 8 ? r : aligned(size + 8);
  };
  std::uint64_t room = 0;
  // A compressed header is sized by compressing it, and every change of its size moves the media
  // and so the offsets it holds. Where the media start on a copy block, the header's place is
  // first guessed from half its plain size: when the guess is the block the compressed header
  // needs, one compression is all it takes.
  bool guess = false;
  // The plain header written for the guess: moved onto the guessed place, it is the header to
  // compress there, without writing it again.
  std::vector<std::uint8_t> plainAtom;
  std::vector<ChunkOffsetTable> offsetTables;
  if (atomOptions.compress && alignment > 1) {
    MovieAtomOptions plain = atomOptions;
    plain.compress = false;
    plain.chunkOffsets = &offsetTables;
    if (OSErr err = PlaceMedia(plan, layout, prefix); err != noErr) return err;
    if (OSErr err = BuildMovieAtom(*plan->movie, plain, &plainAtom); err != noErr) return err;
    room = plainAtom.size() / 2;
    guess = true;
  }
  for (int round = 0; round < 32; ++round) {
    room = aligned(room);
    if (OSErr err = PlaceMedia(plan, layout, prefix + room); err != noErr) return err;
    if (guess && ShiftChunkOffsets(offsetTables, room, &plainAtom)) {
      if (OSErr err = CompressMovieAtom(plainAtom, moov); err != noErr) return err;
    } else if (OSErr err = BuildMovieAtom(*plan->movie, atomOptions, moov); err != noErr) {
      return err;
    }
    const std::uint64_t size = moov->size();
    if (room > 0 && (size == room || size + 8 <= room) && (!guess || room == least(size))) {
      *reserved = room;
      return noErr;
    }
    if (guess) {  // a wrong guess: size it as it came out, with the slack of a first sizing
      guess = false;
      room = size + 64 + size / 128;
      continue;
    }
    // The room only grows, and after a few rounds by a widening slack, which ends any
    // back-and-forth of compressed sizes. A compressed header changes its size a little with
    // the offsets it holds, so it gets some slack at once.
    room = size > room ? size : size + 8;
    if (round == 0 && atomOptions.compress) room += 64 + size / 128;
    if (round >= 4) room += std::uint64_t(64) << std::min(round, 20);
  }
  return invalidMovie;
}

}  // namespace

OSErr FlattenMovieToFile(FileSystem& system, const Movie& movie, const std::string& destination,
                         const FlattenOptions& options, std::unique_ptr<Movie>* written,
                         CopyStats* stats) {
  // Clips joined in formats whose parameter sets change in band get their own sets in band.
  ScratchFiles scratch(system);
  std::unique_ptr<Movie> withSets;
  if (OSErr err = CarryParameterSetsOverSeams(movie, system, &scratch, &withSets); err != noErr) return err;
  FlattenPlan plan;
  if (OSErr err = PlanFlatten(system, withSets ? *withSets : movie, destination, &plan, &scratch);
      err != noErr)
    return err;
  // Before any work per sample: every source resolved, there, and long enough.
  PlanSources planSources;
  if (OSErr err = CheckPlanSources(plan, system, &planSources); err != noErr) return err;
  if (options.followedFiles != nullptr) {
    options.followedFiles->clear();
    for (std::size_t k = 0; k < planSources.paths.size(); ++k)
      if (planSources.followed[k]) options.followedFiles->push_back(planSources.paths[k]);
  }
  FlattenLayout layout;
  if (OSErr err = LayOutMedia(&plan, options.chunkSeconds, &layout); err != noErr) return err;

  AtomicFile file(system);
  if (OSErr err = file.Create(destination); err != noErr) return err;
  CopyProgress progress(layout.totalBytes);
  MediaCopier copier(system, *file.file(), &progress);
  copier.UseKernelCopy(options.kernelCopy);
  std::vector<std::vector<std::uint32_t>> sources;
  if (OSErr err = AddSources(planSources, &copier, &sources); err != noErr) return err;

  MovieAtomOptions atomOptions;
  atomOptions.outputPath = destination;
  atomOptions.compress = options.compress && options.flavour == FileFlavour::kQuickTime;
  atomOptions.flavour = options.flavour;
  const std::span<const std::uint8_t> fileType = FileTypeAtom(options.flavour);
  const std::uint64_t fileTypeSize = fileType.size();
  const std::vector<std::uint8_t> mdat = MediaDataHeader(layout.totalBytes);
  std::vector<std::uint8_t> moov;
  std::uint64_t moovAt = 0;
  OSErr err = file.WriteAt(0, fileType.data(), fileType.size());

  // Aligned runs need the media data to start on a copy block; elsewhere it follows at once.
  const std::uint64_t alignment = layout.alignedRuns > 0 ? kCopyBlockBytes : 1;
  if (options.movieFirst) {
    std::uint64_t reserved = 0;
    moovAt = fileTypeSize;
    if (err == noErr)
      err = BuildLeadingMovieAtom(&plan, layout, atomOptions, moovAt + mdat.size(), alignment,
                                  &moov, &reserved);
    const std::uint64_t mdatAt = moovAt + reserved;
    const std::uint64_t base = mdatAt + mdat.size();
    if (err == noErr) err = file.WriteAt(moovAt, moov.data(), moov.size());
    if (err == noErr && reserved > moov.size()) {
      const std::vector<std::uint8_t> pad = FreeAtom(reserved - moov.size());
      err = file.WriteAt(moovAt + moov.size(), pad.data(), pad.size());
    }
    if (err == noErr) err = file.WriteAt(mdatAt, mdat.data(), mdat.size());
    if (err == noErr) err = CopyMedia(plan, layout, sources, base, &copier);
    // Holes of sparse sources at the very end still count as file contents.
    if (err == noErr) err = file.file()->Truncate(base + layout.totalBytes);
  } else {
    std::uint64_t mdatAt = fileTypeSize;
    if (alignment > 1) {  // a 'free' atom moves the media data onto the boundary
      const std::uint64_t pad = alignment - (mdatAt + mdat.size()) % alignment;
      const std::vector<std::uint8_t> free = FreeAtom(pad < 8 ? pad + alignment : pad);
      if (err == noErr) err = file.WriteAt(mdatAt, free.data(), free.size());
      mdatAt += free.size();
    }
    const std::uint64_t base = mdatAt + mdat.size();
    if (err == noErr) err = PlaceMedia(&plan, layout, base);
    if (err == noErr) err = file.WriteAt(mdatAt, mdat.data(), mdat.size());
    if (err == noErr) err = CopyMedia(plan, layout, sources, base, &copier);
    if (err == noErr) err = BuildMovieAtom(*plan.movie, atomOptions, &moov);
    moovAt = base + layout.totalBytes;
    if (err == noErr) err = file.WriteAt(moovAt, moov.data(), moov.size());
  }
  if (stats != nullptr) *stats = copier.stats();
  if (err != noErr) return err;
  if (err = file.Commit(); err != noErr) return err;

  plan.movie->originPath = destination;
  plan.movie->originMoovOffset = moovAt;
  plan.movie->originMoovSize = moov.size();
  plan.movie->originHasMovieAtom = true;
  if (written != nullptr) *written = std::move(plan.movie);
  return noErr;
}

}  // namespace tvx
