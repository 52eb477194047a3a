// An iTunes-style 'meta' user data item (hdlr 'mdir', then an 'ilst' of tags), made from an MP3's
// tags, so that they reach the movie's annotations the way an AAC file's tags do.
#pragma once

#include <cstdint>
#include <vector>

#include "mp3_tags.h"

namespace tvx {

/// The item's bytes: version and flags, 'hdlr', 'ilst'. Empty when tags hold nothing.
std::vector<std::uint8_t> BuildItunesMetaItem(const Mp3Tags& tags);

}  // namespace tvx
