// SHA-256 (FIPS 180-4), our own, so that both builds hash alike without a
// crypto library (the Windows DLL has no OpenSSL).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Common {

using Sha256Digest = std::array<uint8_t, 32>;

class CSha256 {
 public:
  static constexpr size_t kBlockBytes = 64;

  CSha256() { Reset(); }
  // Wipes the state: what was hashed may have been a key.
  ~CSha256();
  CSha256(const CSha256&) = default;
  CSha256& operator=(const CSha256&) = default;

  void Reset();
  void Update(std::string_view bytes);
  void Update(const uint8_t* bytes, size_t n);
  // The digest of everything updated since the last Reset; the hash is
  // then reset.
  Sha256Digest Final();

  static Sha256Digest Of(std::string_view bytes);

 private:
  void Compress(const uint8_t* block);

  uint32_t m_state[8];
  uint8_t m_block[kBlockBytes];
  size_t m_nFill = 0;
  uint64_t m_nBytes = 0;
};

}  // namespace Common
