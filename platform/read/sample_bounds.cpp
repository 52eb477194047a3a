#include "sample_bounds.h"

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
    const std::uint16_t ref = media.descriptions[d].DataRefIndex();
    if (ref != 0 && ref <= media.dataRefs.size()) sizes[d] = sizeOf(media.dataRefs[ref - 1]);
  }
  return sizes;
}

OSErr CheckChunks(const SampleTable& table, const FileSizes& fileSizes) {
  for (std::uint32_t c = 0; c < table.Chunks().size(); ++c) {
    const Chunk& chunk = table.Chunks()[c];
    if (chunk.descIndex == 0 || chunk.descIndex > fileSizes.size()) continue;
    const std::optional<std::uint64_t>& fileSize = fileSizes[chunk.descIndex - 1];
    if (!fileSize) continue;
    const std::uint32_t end = chunk.firstSample + table.ChunkSampleCount(c);
    const std::uint64_t bytes = table.BytesBetween(chunk.firstSample, end);
    if (chunk.offset > *fileSize || bytes > *fileSize - chunk.offset) return invalidSampleTable;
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
