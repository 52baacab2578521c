#include "platform/HostString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Platform {

char* AllocHostString(std::string_view text) {
  // Lengths beyond 32 bits cannot be described by the prefix.
  const size_t length = text.size() > UINT32_MAX ? UINT32_MAX : text.size();
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + length + 1));
  if (block == nullptr) throw std::bad_alloc();
  const uint32_t prefix = static_cast<uint32_t>(length);
  std::memcpy(block, &prefix, sizeof prefix);
  if (length > 0) std::memcpy(block + sizeof prefix, text.data(), length);
  block[sizeof prefix + length] = '\0';
  return reinterpret_cast<char*>(block + sizeof prefix);
}

void FreeHostString(char* text) {
  if (text == nullptr) return;
  std::free(text - sizeof(uint32_t));
}

uint32_t HostStringByteLen(const char* text) {
  if (text == nullptr) return 0;
  uint32_t prefix = 0;
  std::memcpy(&prefix, text - sizeof(uint32_t), sizeof prefix);
  return prefix;
}

}  // namespace Platform
