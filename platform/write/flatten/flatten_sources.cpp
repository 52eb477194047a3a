/*
 * Walks every copied range of every track chunk by chunk, resolves each chunk's sample description
 * to a data reference and its file, and checks that the file holds the chunk's copied bytes. Each
 * distinct file is opened once, keyed by path and by whether it was followed, and gets an index
 * into PlanSources::paths. The opened DataFile objects stay in a local list until the function
 * returns, so the pointers kept for later chunks stay valid. out is written only when every chunk
 * passes.
 */
#include "flatten_sources.h"

#include <algorithm>
#include <unordered_map>

#include "../../read/data_file.h"

namespace tvx {

namespace {

// A file already opened: its index in paths and the DataFile used to check its chunks.
struct KnownFile {
  std::uint32_t index = 0;
  const DataFile* file = nullptr;
};

}  // namespace

OSErr CheckPlanSources(const FlattenPlan& plan, FileSystem& system, PlanSources* out) {
  PlanSources sources;
  // A file named by the user and the same file followed to are checked apart: a followed
  // reference reads only the file's media.
  std::unordered_map<std::string, KnownFile> files;
  std::vector<std::unique_ptr<DataFile>> opened;  // where each file's media lie
  sources.byDescription.resize(plan.tracks.size());
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    const Media& media = plan.tracks[i].source->media;
    const SampleTable& table = media.samples;
    std::vector<std::uint32_t>& byDescription = sources.byDescription[i];
    byDescription.assign(media.descriptions.size(), PlanSources::kNoSource);
    std::vector<const DataFile*> fileOf(media.descriptions.size(), nullptr);
    std::vector<const DataRef*> refOf(media.descriptions.size(), nullptr);
    for (const SourceRange& range : plan.tracks[i].ranges) {
      if (range.count == 0) continue;
      const std::uint64_t end = std::uint64_t(range.first) + range.count;
      // end is 64-bit so first + count cannot wrap, and an empty chunk table is rejected before
      // ChunkIndexOf is called.
      if (end > table.SampleCount() || table.Chunks().empty()) return invalidSampleTable;
      const std::uint32_t last = table.ChunkIndexOf(std::uint32_t(end - 1));
      for (std::uint32_t c = table.ChunkIndexOf(range.first); c <= last; ++c) {
        const Chunk& chunk = table.Chunks()[c];
        const std::uint32_t d = chunk.descIndex;
        if (d == 0 || d > media.descriptions.size()) return invalidSampleTable;
        if (byDescription[d - 1] == PlanSources::kNoSource) {
          const std::uint32_t ref = media.descriptions[d - 1].DataRefIndex();
          if (ref == 0 || ref > media.dataRefs.size()) return invalidDataRef;
          const DataRef& dataRef = media.dataRefs[ref - 1];
          const std::string& path = dataRef.resolvedPath;
          if (path.empty()) return couldNotResolveDataRef;
          // The prefix keeps the same path apart when reached both ways: "n" + path and "f" + path
          // are separate entries, each opened and listed once.
          auto [it, added] = files.try_emplace((dataRef.followed ? "f" : "n") + path);
          if (added) {
            auto file = std::make_unique<DataFile>();
            if (OSErr err = OpenReferencedFile(system, dataRef, file.get()); err != noErr) return err;
            file->file.reset();  // the copy opens it again, a few files at a time
            it->second = {std::uint32_t(sources.paths.size()), file.get()};
            sources.paths.push_back(path);
            sources.identities.push_back(file->identity);
            sources.followed.push_back(dataRef.followed);
            opened.push_back(std::move(file));
          }
          byDescription[d - 1] = it->second.index;
          fileOf[d - 1] = it->second.file;
          refOf[d - 1] = &dataRef;
        }
        // The copied part of the chunk: from its first sample to the range's end or its own.
        const std::uint32_t stop =
            std::uint32_t(std::min<std::uint64_t>(end, std::uint64_t(chunk.firstSample) +
                                                           table.ChunkSampleCount(c)));
        // Counted from the chunk's first sample, since the check starts at chunk.offset: for a
        // chunk of samples 10..19 and a range 15..30, stop is 20 and the bytes of samples 10..19
        // are checked.
        const std::uint64_t bytes = table.BytesBetween(chunk.firstSample, stop);
        if (!fileOf[d - 1]->Holds(chunk.offset, bytes)) return OutsideMediaStatus(*refOf[d - 1]);
      }
    }
  }
  *out = std::move(sources);
  return noErr;
}

}  // namespace tvx
