// Public (the tool asks before it exports): the sample formats an MPEG-4 file carries as they are, so that a movie holding them exports
// by copying its samples. One row per format: adding a format is one line.
#pragma once

#include "MacTypes.h"

namespace tvx {

struct MPEG4PassFormat {
  OSType mediaType;
  OSType format;
};

inline constexpr MPEG4PassFormat kMPEG4PassFormats[] = {
    {FOUR_CHAR_CODE("vide"), FOUR_CHAR_CODE("mp4v")},  // MPEG-4 Part 2 video
    {FOUR_CHAR_CODE("vide"), FOUR_CHAR_CODE("avc1")},  // H.264, parameter sets in avcC
    {FOUR_CHAR_CODE("vide"), FOUR_CHAR_CODE("avc3")},  // H.264, parameter sets in band
    {FOUR_CHAR_CODE("vide"), FOUR_CHAR_CODE("hvc1")},  // H.265, parameter sets in hvcC
    {FOUR_CHAR_CODE("vide"), FOUR_CHAR_CODE("hev1")},  // H.265, parameter sets in band
    {FOUR_CHAR_CODE("soun"), FOUR_CHAR_CODE("mp4a")},  // MPEG-4 audio (AAC), any object type
};

/// The media type whose set holds format; 0 when no set does.
constexpr OSType MPEG4MediaTypeOf(OSType format) {
  for (const MPEG4PassFormat& f : kMPEG4PassFormats)
    if (f.format == format) return f.mediaType;
  return 0;
}

/// True when an MPEG-4 file carries format as it is in a track of mediaType.
constexpr bool PassesIntoMPEG4(OSType mediaType, OSType format) {
  return mediaType != 0 && MPEG4MediaTypeOf(format) == mediaType;
}

}  // namespace tvx
