// Genre codes of iTunes 'gnre' tags.
#pragma once

#include <array>
#include <string>

#include "platform/MacTypes.h"

/// The names of genre codes 1 to 126, at positions 0 to 125 (the original spellings kept).
extern const std::array<const char*, 126> genres;

/// The name of a genre code; empty for a code outside 1..126.
std::string GenreToString(SInt16 genre);
