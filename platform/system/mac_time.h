// "Now" for creation and modification times, in seconds since 1904-01-01 (QuickTime epoch).
#pragma once

#include <cstdint>
#include <string>

namespace tvx {

/// Seconds between 1904-01-01 and 1970-01-01.
constexpr std::uint64_t kMacEpochOffset = 2082844800;

/// The current time, or SOURCE_DATE_EPOCH when set to a valid number (reproducible builds).
std::uint64_t MacTimeNow();

/// A file's modification time in seconds since 1904, clamped to 32 bits; 0 when unknown (what an
/// alias record holds as its target's date).
std::uint32_t MacDateOfFile(const std::string& path);

}  // namespace tvx
