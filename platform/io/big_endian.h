// Big-endian integers at a known place in memory: the one spelling of the byte order every
// atom, descriptor and tag field uses. The caller has checked that the bytes are there; bounded
// reading goes through ByteReader.
#pragma once

#include <cstdint>
#include <cstring>

namespace tvx {

inline std::uint16_t LoadBigEndian16(const std::uint8_t* p) {
  return std::uint16_t(std::uint32_t(p[0]) << 8 | p[1]);
}

inline std::uint32_t LoadBigEndian32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline void StoreBigEndian16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}

inline void StoreBigEndian32(std::uint8_t* p, std::uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

}  // namespace tvx
