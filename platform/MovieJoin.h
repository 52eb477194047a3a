// Public (a join tells the user when a clip goes into a track of its own): where
// InsertMovieSegment puts each track of a movie, and what it compares to decide.
#pragma once

#include <vector>

#include "Movies.h"

namespace tvx {

/// What InsertMovieSegment compares between a source track and a destination track: the
/// segment goes into a destination track only when all of these are equal.
struct TrackJoinFacts {
  OSType mediaType = 0;
  TimeScale timeScale = 0;      // the media's
  UInt16 language = 0;          // packed ISO 639-2/T, whichever kind the file stores
  Fixed width = 0;
  Fixed height = 0;
  MatrixRecord matrix{};
  SInt16 alternateGroup = 0;
  OSType format = 0;            // of the media's first sample description
  // Not compared; they say what a track holds when the user is told.
  UInt16 codedWidth = 0;        // a video description's frame size
  UInt16 codedHeight = 0;
  UInt32 sampleRate = 0;        // a sound description's rate (whole samples per second)
  UInt32 channels = 0;
};

TrackJoinFacts JoinFactsOf(::Track track);

/// Where InsertMovieSegment(source, destination, 0, its duration, ...) puts one source track.
struct TrackPlacement {
  ::Track source = nullptr;
  ::Track destination = nullptr;  // the track that receives it; null when none does
  bool newTrack = false;        // it gets a new track of its own (it shows something)
};

/// One placement per track of source, in order, as InsertMovieSegment makes them.
std::vector<TrackPlacement> PlanMovieJoin(::Movie source, ::Movie destination);

}  // namespace tvx
