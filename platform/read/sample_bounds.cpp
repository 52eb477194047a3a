/*
 * Checks that the chunks a movie's sample table describes fit inside the files that hold them.
 * CheckSelfContainedSamples gives each sample description the size of its file when that file is
 * the movie's own, then lets CheckChunks walk the chunks in sample order against those sizes.
 * RefuseSamplesOutsideMedia instead asks each followed reference's DataFile whether it holds every
 * chunk's bytes, and unresolves any reference that fails.
 */
#include "sample_bounds.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../io/file_system.h"

namespace tvx {

namespace {

using FileSizes = std::vector<std::optional<std::uint64_t>>;

// The size of the file each description's samples are in (index - 1), where it is known.
template <typename SizeOf>
FileSizes DescriptionFileSizes(const Media& media, SizeOf sizeOf) {
  // A description whose data reference index is 0 or past the end of dataRefs keeps an empty size,
  // so CheckChunks skips its chunks.
  FileSizes sizes(media.descriptions.size());
  for (std::size_t d = 0; d < media.descriptions.size(); ++d) {
    const std::uint32_t ref = media.descriptions[d].DataRefIndex();
    if (ref != 0 && ref <= media.dataRefs.size()) sizes[d] = sizeOf(media.dataRefs[ref - 1]);
  }
  return sizes;
}

OSErr CheckChunks(const SampleTable& table, const FileSizes& fileSizes) {
  // With no known size there is nothing to measure against, so even disordered chunks pass here.
  if (std::none_of(fileSizes.begin(), fileSizes.end(), [](const auto& size) { return bool(size); }))
    return noErr;
  // Chunks follow one another in sample order, so one pass over the sizes measures them all: a
  // lookup per chunk would cost more than the reading did, with a chunk per video frame.
  const bool perSample = table.ConstantSize() == 0;
  // Every sample needs a size, or sizes[s] below would read past the vector.
  if (perSample && table.Sizes().size() < table.SampleCount()) return invalidSampleTable;
  const std::uint32_t* sizes = table.Sizes().data();
  const Chunk* chunks = table.Chunks().data();
  const std::size_t chunkCount = table.Chunks().size();
  const std::size_t descriptions = fileSizes.size();
  std::uint32_t sample = 0;
  for (std::size_t c = 0; c < chunkCount; ++c) {
    const std::uint32_t first = chunks[c].firstSample;
    const std::uint32_t end = c + 1 < chunkCount ? chunks[c + 1].firstSample : table.SampleCount();
    // Chunks must start where the previous one ended or later, and must not end before they start;
    // sample carries the previous chunk's end into the next step.
    if (first < sample || end < first) return invalidSampleTable;
    sample = end;
    const std::uint32_t desc = chunks[c].descIndex;
    if (desc == 0 || desc > descriptions || !fileSizes[desc - 1]) continue;
    const std::uint64_t fileSize = *fileSizes[desc - 1];
    if (chunks[c].offset > fileSize) return invalidSampleTable;
    // An offset equal to the file size leaves a room of 0, which fits only an empty chunk.
    const std::uint64_t room = fileSize - chunks[c].offset;
    if (!perSample) {
      // For example, 10 samples of 1000 bytes at offset 990000 in a 1000000-byte file need 10000
      // bytes and have exactly 10000, so they pass.
      if (std::uint64_t(end - first) * table.ConstantSize() > room) return invalidSampleTable;
      continue;
    }
    // Stops at the first byte too many (a chunk of a few frames is the common case).
    std::uint64_t bytes = 0;
    for (std::uint32_t s = first; s < end; ++s) {
      bytes += sizes[s];
      if (bytes > room) return invalidSampleTable;
    }
  }
  return noErr;
}

}  // namespace

OSErr CheckSelfContainedSamples(const Movie& movie, std::uint64_t fileSize) {
  for (const auto& track : movie.tracks) {
    const Media& media = track->media;
    // Only self references have a size here; chunks of other references are not checked.
    auto sizeOf = [&](const DataRef& ref) -> std::optional<std::uint64_t> {
      if (ref.kind == DataRef::Kind::Self) return fileSize;
      return std::nullopt;
    };
    if (OSErr err = CheckChunks(media.samples, DescriptionFileSizes(media, sizeOf))) return err;
  }
  return noErr;
}

bool RefuseSamplesOutsideMedia(Movie* movie, const std::map<std::string, DataFile>& media) {
  bool allKept = true;
  for (auto& track : movie->tracks) {
    Media& m = track->media;
    const SampleTable& table = m.samples;
    // Per data reference (index - 1): whether it is checked here, and whether it was refused.
    std::vector<const DataFile*> files(m.dataRefs.size(), nullptr);
    bool any = false;
    for (std::size_t r = 0; r < m.dataRefs.size(); ++r) {
      const DataRef& ref = m.dataRefs[r];
      if (!ref.followed || ref.resolvedPath.empty()) continue;
      auto found = media.find(ref.resolvedPath);
      if (found != media.end()) files[r] = &found->second;
      any = true;
    }
    if (!any) continue;
    std::vector<bool> refused(m.dataRefs.size(), false);
    const bool perSample = table.ConstantSize() == 0;
    // Without a size for every sample, BytesBetween cannot measure a chunk, so each chunk of a
    // checked reference is refused.
    const bool sizesKnown = !perSample || table.Sizes().size() >= table.SampleCount();
    const std::vector<Chunk>& chunks = table.Chunks();
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      const std::uint32_t desc = chunks[c].descIndex;
      if (desc == 0 || desc > m.descriptions.size()) continue;
      const std::uint32_t ref = m.descriptions[desc - 1].DataRefIndex();
      if (ref == 0 || ref > m.dataRefs.size() || !m.dataRefs[ref - 1].followed ||
          refused[ref - 1])
        continue;
      const std::uint32_t first = chunks[c].firstSample;
      const std::uint32_t end = c + 1 < chunks.size() ? chunks[c + 1].firstSample : table.SampleCount();
      const DataFile* file = files[ref - 1];
      if (file == nullptr || !sizesKnown || end < first ||
          !file->Holds(chunks[c].offset, table.BytesBetween(first, end)))
        refused[ref - 1] = true;
    }
    // Clearing the path, identity and followed flag makes the reference look like one whose file
    // was never found.
    for (std::size_t r = 0; r < m.dataRefs.size(); ++r) {
      if (!refused[r]) continue;
      DataRef& ref = m.dataRefs[r];
      ref.resolvedPath.clear();
      ref.identity = {};
      ref.followed = false;
      allKept = false;
    }
  }
  // False as soon as any reference in any track was refused.
  return allKept;
}

}  // namespace tvx
