#include "platform/HostString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/LargeBlocks.h"

namespace Platform {

namespace {

// Lengths beyond 32 bits cannot be described by the prefix.
size_t PrefixLength(size_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : bytes; }

unsigned char* NewBlock(size_t length) {
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + length + 1));
  if (block == nullptr) throw std::bad_alloc();
  AdviseLargeBlock(block, sizeof(uint32_t) + length + 1);
  return block;
}

char* Finish(unsigned char* block, size_t length) {
  const uint32_t prefix = static_cast<uint32_t>(length);
  std::memcpy(block, &prefix, sizeof prefix);
  block[sizeof prefix + length] = '\0';
  return reinterpret_cast<char*>(block + sizeof prefix);
}

}  // namespace

char* AllocHostString(std::string_view text) {
  const size_t length = PrefixLength(text.size());
  unsigned char* block = NewBlock(length);
  if (length > 0) std::memcpy(block + sizeof(uint32_t), text.data(), length);
  return Finish(block, length);
}

char* AllocHostString(size_t maxBytes, const std::function<size_t(char*)>& fill) {
  unsigned char* block = NewBlock(maxBytes);
  size_t length = 0;
  try {
    length = std::min(fill(reinterpret_cast<char*>(block + sizeof(uint32_t))), maxBytes);
  } catch (...) {
    std::free(block);
    throw;
  }
  length = PrefixLength(length);
  // Room left unused goes back (a large block shrinks where it lies).
  if (maxBytes - length >= 4096) {
    if (void* smaller = std::realloc(block, sizeof(uint32_t) + length + 1)) block = static_cast<unsigned char*>(smaller);
  }
  return Finish(block, length);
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
