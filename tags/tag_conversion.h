// iTunes-style tags (a 'meta' user data item holding an 'ilst' tag list) turned into QuickTime
// annotations in the same movie's user data.
#pragma once

#include "platform/Movies.h"

/// Converts the tags of the movie's first 'meta' item into user data items: texts for the
/// '©' tags, the track number and the genre; raw items for the rest. Nothing is removed.
void FixUserData(Movie movie);

/// Walks the atoms in [start, start + length). Only 'ilst' atoms are entered; inside them (copy
/// set) every entry is converted into an item of userData. An atom that is too small or runs
/// past its container ends the walk at that level.
void IterateOrCopyAtomContainer(UserData userData, const char* start, SInt32 length, bool copy);

/// True when the movie's user data holds an item of any type but 'WLOC' (a window location,
/// which no other program shows).
bool MovieHasUserData(Movie movie);
