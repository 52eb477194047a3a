// Sound sample descriptions and the boxes inside them, built byte by byte for tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "platform/io/byte_writer.h"
#include "platform/model/movie_model.h"

namespace flattentest {

inline std::vector<std::uint8_t> Box(const char (&type)[5], const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> b;
  tvx::ByteWriter w(&b);
  const std::size_t at = w.BeginBox(FOUR_CHAR_CODE(type));
  w.Bytes(body);
  w.EndBox(at);
  return b;
}

inline std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

/// An 'mp4a' QuickTime sound description of that version: channels and rate where the version
/// keeps them (version 2's rate as a double), then the extension boxes; `size` cuts it short.
inline tvx::SampleDescription SoundEntry(std::uint16_t version, std::uint32_t channels, double hz,
                                         const std::vector<std::uint8_t>& extensions,
                                         std::size_t size = std::numeric_limits<std::size_t>::max()) {
  tvx::SampleDescription d;
  tvx::ByteWriter w(&d.bytes);
  w.U32(0);
  w.FourCC(FOUR_CHAR_CODE("mp4a"));
  w.Zeros(6);
  w.U16(1);
  w.U16(version);
  w.Zeros(6);
  if (version == 2) {
    w.U16(3);
    w.U16(16);
    w.U16(0xFFFE);
    w.U16(0);
    w.U32(65536);
    w.U32(72);
    std::uint64_t bits;
    std::memcpy(&bits, &hz, 8);
    w.U64(bits);
    w.U32(channels);
    w.U32(0x7F000000);
    w.Zeros(16);
  } else {
    w.U16(std::uint16_t(channels));
    w.U16(16);
    w.U16(version == 0 ? 0 : 0xFFFE);
    w.U16(0);
    w.U32(std::uint32_t(hz * 65536));
    if (version == 1) w.Zeros(16);  // packet sizes
  }
  w.Bytes(extensions);
  if (size < d.bytes.size()) d.bytes.resize(size);
  tvx::StoreBigEndian32(d.bytes.data(), std::uint32_t(d.bytes.size()));
  return d;
}

}  // namespace flattentest
