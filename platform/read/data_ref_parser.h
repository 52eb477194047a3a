// The data reference atom ('dinf'/'dref', ISO/IEC 14496-12 8.7.2; QuickTime 'alis' entries).
#pragma once

#include "../MacTypes.h"
#include "../io/byte_reader.h"
#include "../model/movie_model.h"

namespace tvx {

/// Reads a 'dref' payload into the media's data references (kind, flags, raw payload).
[[nodiscard]] OSErr ParseDataRefs(ByteReader dref, Media* media);

/// The reference a media has when its file names none (no 'dinf', or an empty 'dref'): its
/// samples are in the movie's own file, as players read them.
DataRef OwnFileDataRef(bool quickTimeFile);

}  // namespace tvx
