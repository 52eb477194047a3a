// Chapter text as timed text carries it: each sample a 16-bit length, then UTF-8 (or UTF-16
// with its byte order mark). QuickTime text in the Macintosh character set is converted; the
// converted samples live in a scratch file that the track then refers to, for the export's
// media copy to take them from there like any other sample.
#pragma once

#include <string>

#include "../../MacTypes.h"
#include "../../io/scratch_files.h"
#include "../../model/movie_model.h"

namespace tvx {

/// Leaves the track as it is when every sample's text is UTF-8 or UTF-16 already (a chapter
/// track written by FFmpeg or an ISO file's); otherwise rewrites all its samples, the text
/// converted from the Macintosh character set and what followed it (style records that count
/// in the old bytes) left out. The samples are read through scratch's file system; one that
/// cannot be read fails with the read status.
[[nodiscard]] OSErr MakeChapterTextUnicode(Track* track, ScratchFiles* scratch);

/// The UTF-8 for text in the Macintosh character set (Mac OS Roman).
std::string MacRomanToUtf8(const std::string& text);

}  // namespace tvx
