// HMAC-SHA-256 (RFC 2104) and PBKDF2 over it (RFC 8018): the keyed hashes
// SCRAM-SHA-256 is made of.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Sha256.h"

namespace Common {

Sha256Digest HmacSha256(std::string_view key, std::string_view data);
// PBKDF2's first (and, for SCRAM, only) block of 32 bytes: U1 ^ U2 ^ ... of
// 'iterations' rounds; 'iterations' 0 counts as 1.
Sha256Digest Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations);

inline std::string_view DigestBytes(const Sha256Digest& digest) {
  return std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace Common
