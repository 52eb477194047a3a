// Public (the tool asks before it exports): the sample formats an MPEG-4 file carries as they are, so that a movie holding them exports
// by copying its samples. One row per format: adding a format is one line.
#pragma once

#include <cstddef>
#include <cstdint>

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

/// True for the formats whose parameter sets may also come in band and change there ('avc3',
/// 'hev1'): a decoder keeps the last ones it saw into whatever follows, and takes those of a
/// sample description anew only where the description changes.
constexpr bool ParameterSetsInBand(OSType format) {
  return format == FOUR_CHAR_CODE("avc3") || format == FOUR_CHAR_CODE("hev1");
}

/// What one track of an MPEG-4 file keeps from its first sample description to its last:
/// players set up one decoder per track (FFmpeg decodes only the samples of the first format,
/// GStreamer fails at another), and a sound decoder keeps its sample rate and channels.
struct MPEG4TrackShape {
  OSType format = 0;
  std::uint64_t rate = 0;      // sound: samples per second x 65536
  std::uint32_t channels = 0;  // sound
  bool operator==(const MPEG4TrackShape&) const = default;
};

/// The shape a whole sample description (u32 size, format, ...) gives a track of mediaType:
/// for sound, the rate and channels of a QuickTime sound description of version 0, 1 or 2 (ISO's
/// AudioSampleEntry is version 0). A sound description cut short, or of another version, has
/// rate and channels 0 (and does not export: its fields are not known).
MPEG4TrackShape MPEG4ShapeOf(OSType mediaType, const std::uint8_t* bytes, std::size_t size);

}  // namespace tvx
