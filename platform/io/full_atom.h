// The fields full atoms share, read and written in one place (ISO/IEC 14496-12 4.2 FullBox):
// the version and flags, the fields that are 32-bit in version 0 and 64-bit in version 1, and
// the transformation matrix of 'mvhd' and 'tkhd' (8.2.2, 8.3.2; QuickTime File Format, "Matrix").
#pragma once

#include <cstdint>
#include <initializer_list>

#include "../MacTypes.h"
#include "byte_reader.h"
#include "byte_writer.h"

namespace tvx {

/// Reads the version byte and 24-bit flags that start a full atom.
[[nodiscard]] inline bool ReadVersionAndFlags(ByteReader& r, std::uint8_t* version,
                                              std::uint32_t* flags) {
  std::uint32_t word = 0;
  if (!r.Read(word)) return false;
  *version = std::uint8_t(word >> 24);
  *flags = word & 0xFFFFFF;
  return true;
}

/// The version whose fields hold every one of values: 1 when one needs more than 32 bits.
constexpr std::uint8_t VersionToHold(std::initializer_list<std::uint64_t> values) {
  for (std::uint64_t v : values)
    if (v > 0xFFFFFFFFull) return 1;
  return 0;
}

/// Writes value in 32 bits for version 0, else in 64 (ByteReader::ReadVersioned reads it back).
inline void WriteVersioned(ByteWriter& w, std::uint8_t version, std::uint64_t value) {
  if (version == 0)
    w.U32(std::uint32_t(value));
  else
    w.U64(value);
}

/// Nine 32-bit values, row by row.
[[nodiscard]] inline bool ReadMatrix(ByteReader& r, MatrixRecord* m) {
  for (auto& row : m->matrix)
    if (!r.Read(row[0], row[1], row[2])) return false;
  return true;
}

inline void WriteMatrix(ByteWriter& w, const MatrixRecord& m) {
  for (const auto& row : m.matrix)
    for (Fixed v : row) w.U32(std::uint32_t(v));
}

}  // namespace tvx
