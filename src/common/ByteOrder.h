// 16-bit values in network byte order (most significant byte first), as a
// port is kept in settings that are handed on to the host unchanged.
#pragma once

#include <bit>
#include <cstdint>

namespace Common {

constexpr uint16_t SwapBytes16(uint16_t value) {
  return static_cast<uint16_t>((value << 8) | (value >> 8));
}

// The value whose bytes in memory read most significant first.
constexpr uint16_t HostToNetwork16(uint16_t value) {
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
  return std::endian::native == std::endian::big ? value : SwapBytes16(value);
}

constexpr uint16_t NetworkToHost16(uint16_t value) { return HostToNetwork16(value); }

}  // namespace Common
