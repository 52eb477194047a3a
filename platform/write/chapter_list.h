// The Nero chapter list ('chpl' user data item, as FFmpeg and Nero write it beside a chapter
// track): u8 version, u24 flags, u32 reserved (version 1), u8 count, then per chapter u64 start in
// 100-ns units, u8 name length and the name in UTF-8.
#pragma once

#include "../model/movie_model.h"

namespace tvx {

/// Brings a 'chpl' item in `userData` (the user data about to be written for `movie`) in line
/// with the movie's chapter track as it stands: one entry per chapter sample it shows, named by
/// the sample's text, at the movie time it starts. The item is removed when the movie has no
/// chapter track, or one that shows nothing. User data without a 'chpl' item stays as it is.
void RefreshChapterList(const Movie& movie, UserData* userData);

}  // namespace tvx
