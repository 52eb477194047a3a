// Video players stop a track at an empty edit between two others (GStreamer) or show the last
// frame through it: where the edits around a gap continue each other in a self-contained copy's
// new media, the frame before the gap is made to last through it instead, so the edits can merge.
// Edits that merge (a join's clips, their durations rounded to movie units) keep each piece of
// media where the timeline puts it, so that one edit plays every frame of every clip in time.
#pragma once

#include <vector>

#include "../../MacTypes.h"
#include "flatten_plan.h"
#include "sound_layout.h"

namespace tvx {

/// Holds the frame before each gap of plan's video track that can be held: that sample lasts
/// the gap longer, every later sample, edit, range start (plan->ranges) and picture mark moves
/// that much later, and the edit before the gap takes in its duration. Each gap is decided on
/// the track as the holds before it left it. Where edits at rate 1 will merge, the frame before
/// each piece lasts as much longer or shorter (less than a movie unit) as keeps that piece
/// starting where the merged edit's duration so far falls, rounded to the nearest media unit.
/// Does nothing to other tracks.
/// Statuses: invalidSampleTable when the lengthened table does not hold together.
[[nodiscard]] OSErr HoldFramesOverGaps(TrackPlan* plan, TimeScale movieTimeScale,
                                       std::vector<PictureStart>* marks);

}  // namespace tvx
