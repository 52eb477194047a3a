// The output's time scale through a join. A TimeValue holds 2^31 - 1 units: in the time scale
// of 1e9 that some muxers write, 2.1 s. The output takes a coarser time scale when it must, so
// that every later movie still finds its place.
#pragma once

#include "platform/Movies.h"

/// Before `later` is added to `output` (end to end, or in parallel when not endToEnd): when the
/// output's time scale cannot hold the result's duration in a TimeValue, gives the output the
/// finest time scale that can: the largest divisor of its own that does, unless one more than
/// twice as fine (not a divisor) also does. Nothing changes when the time scale holds it.
void FitOutputTimeScale(Movie later, Movie output, bool endToEnd);
