// Sample descriptions as an MPEG-4 file holds them (ISO/IEC 14496-12 and -14): QuickTime's
// sound description versions and 'wave' wrapper, QuickTime-only extensions and text
// descriptions turned into their ISO forms, the codec configuration kept byte for byte.
#pragma once

#include "../../MacTypes.h"
#include "../../model/movie_model.h"

namespace tvx {

/// An AudioSampleEntry of version 0 with the 'esds' directly inside (taken out of a 'wave'
/// when the source has one), and the channel count and sample rate of the source.
/// invalidMedia when the description is cut short or holds no 'esds'.
[[nodiscard]] OSErr ToIsoAudioEntry(const SampleDescription& in, SampleDescription* out);

/// A VisualSampleEntry with ISO's fixed values, keeping width, height, compressor name and
/// the boxes ISO knows: codec configuration, pixel aspect, colour, bit rate, clean aperture.
/// invalidMedia when the description is cut short.
[[nodiscard]] OSErr ToIsoVisualEntry(const SampleDescription& in, SampleDescription* out);

/// A 3GPP timed text entry ('tx3g') with plain defaults, for QuickTime text.
SampleDescription TimedTextEntry(std::uint32_t dataRefIndex);

}  // namespace tvx
