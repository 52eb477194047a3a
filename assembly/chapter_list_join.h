// Nero chapter lists ('chpl' in a movie's user data) through an end-to-end join. A movie
// without a chapter track has its chapters there alone; the output keeps the first movie's list,
// and each later movie's chapters follow it to where that movie starts.
#pragma once

#include "platform/Movies.h"

/// When neither movie has a chapter track (a chapter track's list is rebuilt from it when the
/// output is written), appends the later movie's chapter list to the output's, every chapter
/// moved to `start`, the later movie's start in the output (output time scale). A list holds
/// at most 255 chapters; ones past that are left out.
void AppendChapterList(Movie later, Movie output, TimeValue start);
