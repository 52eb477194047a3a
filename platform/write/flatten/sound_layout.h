// A copied sound track laid out as one edit: players of Linux stop a sound track at its second
// edit or play each edit's packets whole, so the packets of every clip follow one another in the
// copy's media, chosen so that each clip's sound starts where its picture does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../MacTypes.h"
#include "../../io/scratch_files.h"
#include "../../model/movie_model.h"

namespace tvx {

/// Where an edit of the picture plays in the copy: a copied picture track plays its clips one
/// after another in its media, so a clip starts where the frames before it end, which may differ
/// from its edit's start by the rounding of edit durations to movie units.
struct PictureStart {
  std::int64_t editStart = 0;  // movie time at which the source edit starts
  std::int64_t playStart = 0;  // movie time at which the copy's edit showing it starts
  std::int64_t intoEdit = 0;   // media units into that edit where the source edit's media starts
  TimeScale mediaTimeScale = 0;
};

/// edits: the track's edits with what they show outside its media made empty.
/// When the sound track has more than one edit showing media (or an empty edit between them),
/// *laidOut receives a copy of it whose media lists the packets each edit plays in play order
/// and whose edit list is one edit over them (after one empty edit where the track starts
/// with one). Each edit keeps the packets before its start that its decoder needs, and the
/// packets where one edit ends are chosen so that the next edit's sound starts within half a
/// packet of its picture (`picture`, sorted by editStart; movie time where none is given),
/// every choice made against where the edit belongs, so errors never add up. A gap of more than
/// half a packet is filled with silent packets written to scratch, or where the codec has none
/// the packet before it lasts through it. A clip's last packet, trimmed short, lasts what it
/// decodes to (for codecs whose packets all decode to one length). *laidOut stays empty when
/// there is nothing to do or the track does not suit (rates other than 1, sound of a sample per
/// packet, a gap too long for either way of filling it).
[[nodiscard]] OSErr LaySoundOverSeams(const Track& track, const std::vector<Edit>& edits,
                                      TimeScale movieTimeScale,
                                      const std::vector<PictureStart>& picture,
                                      ScratchFiles* scratch, std::unique_ptr<Track>* laidOut);

}  // namespace tvx
