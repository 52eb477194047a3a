#include "sample_bounds.h"

namespace tvx {

namespace {

// For each description (index - 1): does its data reference name the movie's own file?
std::vector<bool> SelfDescriptions(const Media& media) {
  std::vector<bool> self(media.descriptions.size(), false);
  for (std::size_t d = 0; d < media.descriptions.size(); ++d) {
    const std::uint16_t ref = media.descriptions[d].DataRefIndex();
    self[d] = ref != 0 && ref <= media.dataRefs.size() &&
              media.dataRefs[ref - 1].kind == DataRef::Kind::Self;
  }
  return self;
}

}  // namespace

OSErr CheckSelfContainedSamples(const Movie& movie, std::uint64_t fileSize) {
  for (const auto& track : movie.tracks) {
    const Media& media = track->media;
    const SampleTable& table = media.samples;
    const std::vector<bool> self = SelfDescriptions(media);
    for (std::uint32_t c = 0; c < table.Chunks().size(); ++c) {
      const Chunk& chunk = table.Chunks()[c];
      if (chunk.descIndex == 0 || chunk.descIndex > self.size() || !self[chunk.descIndex - 1])
        continue;
      const std::uint32_t end = chunk.firstSample + table.ChunkSampleCount(c);
      const std::uint64_t bytes = table.BytesBetween(chunk.firstSample, end);
      if (chunk.offset > fileSize || bytes > fileSize - chunk.offset) return invalidSampleTable;
    }
  }
  return noErr;
}

}  // namespace tvx
