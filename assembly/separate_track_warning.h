// A default join puts a later clip that differs from the output's track of its kind (frame
// size, codec, sample rate, ...) into a track of its own, which players show beside the first
// clip rather than after it. The user is told which clip, why, and how to join it into one.
#pragma once

#include <string>
#include <vector>

#include "core/function_type.h"
#include "platform/MovieJoin.h"

/// Writes one warning on standard error for each track of the later movie that `plan` puts into
/// a new track while the output (its first `outputTracks` tracks, those there before the insert)
/// has a track of that media type left that it differs from. `fileName` names the later movie.
void WarnOfSeparateTracks(const std::vector<tvx::TrackPlacement>& plan, Movie output,
                          long outputTracks, const std::string& fileName, functionType function);

/// What keeps a track out of another in words: "176x144 mp4v vs 160x120 mp4v", then any other
/// difference ("language fra vs eng"); empty when nothing the join compares differs.
std::string DescribeDifference(const tvx::TrackJoinFacts& clip, const tvx::TrackJoinFacts& output);
