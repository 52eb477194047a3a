// Video players stop a track at an empty edit between two others (GStreamer) or show the last
// frame through it: where the edits around a gap continue each other in a self-contained copy's
// new media, the frame before the gap is made to last through it instead, so the edits can merge.
#pragma once

#include <vector>

#include "../../MacTypes.h"
#include "flatten_plan.h"
#include "sound_layout.h"

namespace tvx {

/// Holds the frame before each gap of plan's video track that can be held: that sample lasts
/// the gap longer, every later sample, edit, range start (plan->ranges) and picture mark moves
/// that much later, and the edit before the gap takes in its duration. Each gap is decided on
/// the track as the holds before it left it. Does nothing to other tracks.
/// Statuses: invalidSampleTable when the lengthened table does not hold together.
[[nodiscard]] OSErr HoldFramesOverGaps(TrackPlan* plan, TimeScale movieTimeScale,
                                       std::vector<PictureStart>* marks);

}  // namespace tvx
