// Where a whole-movie insert puts each track, for the tool to tell the user.
#include "../MovieJoin.h"

#include <cstring>

#include "../MPEG4Formats.h"
#include "../edit/movie_insert.h"
#include "../model/language.h"
#include "../model/movie_model.h"

namespace tvx {

// Fills the facts from the track and its media. With no description, the format, coded size,
// sample rate and channels keep their defaults. A null track gives all defaults.
TrackJoinFacts JoinFactsOf(::Track track) {
  TrackJoinFacts f;
  if (track == nullptr) return f;
  const Media& m = track->media;
  f.mediaType = m.handlerType;
  f.timeScale = m.timeScale;
  f.language = IsoLanguageCode(m.language);
  f.width = track->width;
  f.height = track->height;
  f.matrix = track->matrix;
  f.alternateGroup = track->alternateGroup;
  if (m.descriptions.empty()) return f;
  const std::vector<std::uint8_t>& d = m.descriptions.front().bytes;
  f.format = m.descriptions.front().Format();
  // A visual sample description holds its frame size at bytes 32 and 34.
  if (m.handlerType == FOUR_CHAR_CODE("vide") && d.size() >= 36) {
    // Each size is a big-endian 16-bit value. For example, bytes 0x02 0x80 give 640.
    f.codedWidth = UInt16(d[32] << 8 | d[33]);
    f.codedHeight = UInt16(d[34] << 8 | d[35]);
  }
  if (m.handlerType == FOUR_CHAR_CODE("soun")) {
    const MPEG4TrackShape shape = MPEG4ShapeOf(m.handlerType, d.data(), d.size());
    // The shape's rate is 16.16 fixed point, so shifting right by 16 keeps the whole hertz. For
    // example, 44100 << 16 gives 44100.
    f.sampleRate = UInt32(shape.rate >> 16);
    f.channels = shape.channels;
  }
  return f;
}

// Pairs each source track, by position, with the destination track JoinTargets picks for the whole
// source duration. It also records whether that target is a track the join would add. A null movie
// gives an empty plan.
std::vector<TrackPlacement> PlanMovieJoin(::Movie source, ::Movie destination) {
  std::vector<TrackPlacement> plan;
  if (source == nullptr || destination == nullptr) return plan;
  std::vector<bool> added;
  const std::vector<Track*> targets = JoinTargets(*source, *destination, 0, source->Duration(), &added);
  for (std::size_t i = 0; i < targets.size(); ++i)
    plan.push_back({source->tracks[i].get(), targets[i], added[i]});
  return plan;
}

}  // namespace tvx
