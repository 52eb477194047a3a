/*
 * Maps each description that a track's copied ranges use to one source file, and checks that every
 * copied chunk lies within that file. Ranges are walked chunk by chunk; a chunk's description
 * gives a data reference whose resolved path is looked up once in a shared map, so each distinct
 * file is checked with Stat only once, however many tracks or descriptions name it. On success
 * *out receives the file paths and, per track, each description's index into them (kNoSource for
 * descriptions no copied chunk uses); on any error *out is left untouched.
 */
#include "flatten_sources.h"

#include <algorithm>
#include <unordered_map>

namespace tvx {

namespace {

// Per path: its index in sources.paths and the size Stat reported, so later descriptions naming
// the same file reuse both.
struct KnownFile {
  std::uint32_t index = 0;
  std::uint64_t size = 0;
};

}  // namespace

OSErr CheckPlanSources(const FlattenPlan& plan, FileSystem& system, PlanSources* out) {
  PlanSources sources;
  std::unordered_map<std::string, KnownFile> files;
  sources.byDescription.resize(plan.tracks.size());
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    const Media& media = plan.tracks[i].source->media;
    const SampleTable& table = media.samples;
    std::vector<std::uint32_t>& byDescription = sources.byDescription[i];
    byDescription.assign(media.descriptions.size(), PlanSources::kNoSource);
    std::vector<std::uint64_t> fileSize(media.descriptions.size(), 0);
    for (const SourceRange& range : plan.tracks[i].ranges) {
      if (range.count == 0) continue;
      const std::uint64_t end = std::uint64_t(range.first) + range.count;
      // end is one past the range's last sample: first 10, count 5 gives end 15 and a last sample
      // of 14.
      if (end > table.SampleCount() || table.Chunks().empty()) return invalidSampleTable;
      const std::uint32_t last = table.ChunkIndexOf(std::uint32_t(end - 1));
      for (std::uint32_t c = table.ChunkIndexOf(range.first); c <= last; ++c) {
        const Chunk& chunk = table.Chunks()[c];
        const std::uint32_t d = chunk.descIndex;
        if (d == 0 || d > media.descriptions.size()) return invalidSampleTable;
        // Only a description's first chunk resolves its file; later chunks reuse the index and
        // size stored below.
        if (byDescription[d - 1] == PlanSources::kNoSource) {
          const std::uint32_t ref = media.descriptions[d - 1].DataRefIndex();
          if (ref == 0 || ref > media.dataRefs.size()) return invalidDataRef;
          const std::string& path = media.dataRefs[ref - 1].resolvedPath;
          if (path.empty()) return couldNotResolveDataRef;
          auto [it, added] = files.try_emplace(path);
          if (added) {
            FileStatus st;
            if (OSErr err = system.Stat(path, &st); err != noErr) return err;
            if (st.kind == FileKind::kMissing) return fnfErr;
            if (st.kind != FileKind::kRegular) return notAFileErr;
            it->second = {std::uint32_t(sources.paths.size()), st.size};
            sources.paths.push_back(path);
          }
          byDescription[d - 1] = it->second.index;
          fileSize[d - 1] = it->second.size;
        }
        // The copied part of the chunk: from its first sample to the range's end or its own.
        const std::uint32_t stop =
            std::uint32_t(std::min<std::uint64_t>(end, std::uint64_t(chunk.firstSample) +
                                                           table.ChunkSampleCount(c)));
        const std::uint64_t bytes = table.BytesBetween(chunk.firstSample, stop);
        // Written as a subtraction so offset plus bytes cannot overflow; offset 100 and bytes 50
        // in a 120-byte file gives 50 > 20, an error.
        if (chunk.offset > fileSize[d - 1] || bytes > fileSize[d - 1] - chunk.offset) return eofErr;
      }
    }
  }
  *out = std::move(sources);
  return noErr;
}

}  // namespace tvx
