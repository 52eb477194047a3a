// The Nero chapter list ('chpl' user data item; FFmpeg writes it beside a chapter track, MP4Box
// and 3GPP muxers alone): u8 version, u24 flags, u32 reserved (version 1), u8 count, then per chapter u64 start in
// 100-ns units, u8 name length and the name in UTF-8.
#pragma once

#include "../io/file_system.h"
#include "../model/movie_model.h"

namespace tvx {

/// Brings a 'chpl' item in `userData` (the user data about to be written for `movie`) in line
/// with the movie's chapter track as it stands: one entry per chapter sample it shows, named by
/// the sample's text, at the movie time it starts; removed when the chapter track shows nothing.
/// A movie without a chapter track keeps its list as it is: then the list is its only record of
/// its chapters. User data without a 'chpl' item stays as it is. The names are read through
/// system; a chapter text that cannot be read gives the read's status (`userData` unchanged).
[[nodiscard]] OSErr RefreshChapterList(FileSystem& system, const Movie& movie, UserData* userData);

/// True when some track of the movie names a track of the movie as its chapter list ('chap').
bool HasChapterTrack(const Movie& movie);

/// True for the user data type of the Nero chapter list.
bool IsChapterList(OSType userDataType);

/// Removes the movie's chapter list, as when the chapter track it was written from has gone.
void RemoveChapterList(UserData* userData);

}  // namespace tvx
