// HMAC-SHA-256 with its pads worked out once per key, and PBKDF2 on top.
#include "common/HmacSha256.h"

#include <cstring>

#include "common/Secret.h"

namespace Common {

namespace {

// The two hashes with the key's inner and outer pads taken in: each round
// of PBKDF2 then starts from a copy of them.
class CHmacKey {
 public:
  explicit CHmacKey(std::string_view key) {
    uint8_t block[CSha256::kBlockBytes] = {};
    if (key.size() > sizeof block) {
      const Sha256Digest hashed = CSha256::Of(key);
      std::memcpy(block, hashed.data(), hashed.size());
    } else {
      std::memcpy(block, key.data(), key.size());
    }
    uint8_t pad[CSha256::kBlockBytes];
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
    m_inner.Update(pad, sizeof pad);
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
    m_outer.Update(pad, sizeof pad);
    CSecret::Wipe(block, sizeof block);
    CSecret::Wipe(pad, sizeof pad);
  }

  Sha256Digest Mac(const uint8_t* data, size_t n) const {
    CSha256 inner = m_inner;
    inner.Update(data, n);
    Sha256Digest digest = inner.Final();
    CSha256 outer = m_outer;
    outer.Update(digest.data(), digest.size());
    CSecret::Wipe(digest.data(), digest.size());
    return outer.Final();
  }

 private:
  CSha256 m_inner;
  CSha256 m_outer;
};

}  // namespace

Sha256Digest HmacSha256(std::string_view key, std::string_view data) {
  return CHmacKey(key).Mac(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

Sha256Digest Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations) {
  const CHmacKey key(password);
  CSecret first(salt);
  first.Append(std::string_view("\0\0\0\1", 4));
  Sha256Digest u = key.Mac(reinterpret_cast<const uint8_t*>(first.View().data()), first.Size());
  Sha256Digest result = u;
  for (uint32_t round = 1; round < iterations; ++round) {
    u = key.Mac(u.data(), u.size());
    for (size_t i = 0; i < result.size(); ++i) result[i] ^= u[i];
  }
  CSecret::Wipe(u.data(), u.size());
  return result;
}

}  // namespace Common
