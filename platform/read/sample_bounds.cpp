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
  FileSizes sizes(media.descriptions.size());
  for (std::size_t d = 0; d < media.descriptions.size(); ++d) {
    const std::uint32_t ref = media.descriptions[d].DataRefIndex();
    if (ref != 0 && ref <= media.dataRefs.size()) sizes[d] = sizeOf(media.dataRefs[ref - 1]);
  }
  return sizes;
}

OSErr CheckChunks(const SampleTable& table, const FileSizes& fileSizes) {
  if (std::none_of(fileSizes.begin(), fileSizes.end(), [](const auto& size) { return bool(size); }))
    return noErr;
  // Chunks follow one another in sample order, so one pass over the sizes measures them all: a
  // lookup per chunk would cost more than the reading did, with a chunk per video frame.
  const bool perSample = table.ConstantSize() == 0;
  if (perSample && table.Sizes().size() < table.SampleCount()) return invalidSampleTable;
  const std::uint32_t* sizes = table.Sizes().data();
  const Chunk* chunks = table.Chunks().data();
  const std::size_t chunkCount = table.Chunks().size();
  const std::size_t descriptions = fileSizes.size();
  std::uint32_t sample = 0;
  for (std::size_t c = 0; c < chunkCount; ++c) {
    const std::uint32_t first = chunks[c].firstSample;
    const std::uint32_t end = c + 1 < chunkCount ? chunks[c + 1].firstSample : table.SampleCount();
    if (first < sample || end < first) return invalidSampleTable;
    sample = end;
    const std::uint32_t desc = chunks[c].descIndex;
    if (desc == 0 || desc > descriptions || !fileSizes[desc - 1]) continue;
    const std::uint64_t fileSize = *fileSizes[desc - 1];
    if (chunks[c].offset > fileSize) return invalidSampleTable;
    const std::uint64_t room = fileSize - chunks[c].offset;
    if (!perSample) {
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
    auto sizeOf = [&](const DataRef& ref) -> std::optional<std::uint64_t> {
      if (ref.kind == DataRef::Kind::Self) return fileSize;
      return std::nullopt;
    };
    if (OSErr err = CheckChunks(media.samples, DescriptionFileSizes(media, sizeOf))) return err;
  }
  return noErr;
}

OSErr CheckReferencedSamples(const Movie& movie) {
  std::map<std::string, std::optional<std::uint64_t>> measured;  // one stat per data file
  for (const auto& track : movie.tracks) {
    const Media& media = track->media;
    auto sizeOf = [&](const DataRef& ref) -> std::optional<std::uint64_t> {
      if (ref.kind == DataRef::Kind::Self || ref.resolvedPath.empty()) return std::nullopt;
      auto [it, added] = measured.try_emplace(ref.resolvedPath);
      if (added) {
        FileStatus status;
        if (RealFileSystem().Stat(ref.resolvedPath, &status) == noErr &&
            status.kind == FileKind::kRegular)
          it->second = status.size;
      }
      return it->second;
    };
    if (OSErr err = CheckChunks(media.samples, DescriptionFileSizes(media, sizeOf))) return err;
  }
  return noErr;
}

}  // namespace tvx
