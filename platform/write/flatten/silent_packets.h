// Packets that decode to silence, for closing gaps in a sound track laid out as one edit: a
// player that decodes packets back to back then keeps the sound's place without any gap.
#pragma once

#include <cstdint>
#include <vector>

#include "../../MacTypes.h"
#include "../../model/movie_model.h"

namespace tvx {

/// The bytes of one packet that decodes to `duration` media units of silence in a stream of
/// that description, or nothing where we make none for its codec (AC-3, E-AC-3 and others: the
/// caller holds the previous packet over the gap instead). Made for AAC LC (channel
/// configurations 1-7: every channel's window without spectral data), MP3 (the lowest bit rate,
/// side information all zero) and Opus in mono or stereo (a CELT frame with its silence flag).
std::vector<std::uint8_t> SilentPacket(const SampleDescription& description,
                                       TimeScale mediaTimeScale, std::uint32_t duration);

}  // namespace tvx
