// Host strings on POSIX: the bytes follow a 32-bit length, and before that
// lies the address of the string that owns the block, or null for a block
// of the C allocator's own:
//
//   [owner, 8 bytes][length, 4 bytes][bytes][NUL]
//                                    ^ what the host is given
//
// A block taken over from a std::string (a received message converted
// where it lies) is freed by destroying that string.
#include "platform/HostString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/LargeBlocks.h"

namespace Platform {

namespace {

constexpr size_t kOwnerBytes = sizeof(uint64_t);
static_assert(kOwnerBytes + sizeof(uint32_t) == kHostStringHeadRoom);
static_assert(sizeof(std::string*) <= kOwnerBytes);

// Lengths beyond 32 bits cannot be described by the prefix.
size_t PrefixLength(size_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : bytes; }

unsigned char* NewBlock(size_t length) {
  auto* block = static_cast<unsigned char*>(std::malloc(kHostStringHeadRoom + length + 1));
  if (block == nullptr) throw std::bad_alloc();
  AdviseLargeBlock(block, kHostStringHeadRoom + length + 1);
  return block;
}

// Writes the owner, the length and the NUL around the bytes at
// block + kHostStringHeadRoom.
char* Finish(unsigned char* block, size_t length, std::string* owner) {
  const uint64_t ownerBits = reinterpret_cast<uintptr_t>(owner);
  std::memcpy(block, &ownerBits, kOwnerBytes);
  const uint32_t prefix = static_cast<uint32_t>(length);
  std::memcpy(block + kOwnerBytes, &prefix, sizeof prefix);
  block[kHostStringHeadRoom + length] = '\0';
  return reinterpret_cast<char*>(block + kHostStringHeadRoom);
}

}  // namespace

char* AllocHostString(std::string_view text) {
  const size_t length = PrefixLength(text.size());
  unsigned char* block = NewBlock(length);
  if (length > 0) std::memcpy(block + kHostStringHeadRoom, text.data(), length);
  return Finish(block, length, nullptr);
}

char* AllocHostString(size_t maxBytes, const std::function<size_t(char*)>& fill) {
  unsigned char* block = NewBlock(maxBytes);
  size_t length = 0;
  try {
    length = std::min(fill(reinterpret_cast<char*>(block + kHostStringHeadRoom)), maxBytes);
  } catch (...) {
    std::free(block);
    throw;
  }
  length = PrefixLength(length);
  // Room left unused goes back (a large block shrinks where it lies).
  if (maxBytes - length >= 4096) {
    if (void* smaller = std::realloc(block, kHostStringHeadRoom + length + 1)) {
      block = static_cast<unsigned char*>(smaller);
    }
  }
  return Finish(block, length, nullptr);
}

char* AdoptHostString(std::string&& block, size_t length) {
  if (length > UINT32_MAX || block.size() <= kHostStringHeadRoom + length) throw std::bad_alloc();
  // The string object moves to the heap; its buffer stays where it is.
  auto* owner = new std::string(std::move(block));
  return Finish(reinterpret_cast<unsigned char*>(owner->data()), length, owner);
}

void FreeHostString(char* text) {
  if (text == nullptr) return;
  unsigned char* block = reinterpret_cast<unsigned char*>(text) - kHostStringHeadRoom;
  uint64_t ownerBits = 0;
  std::memcpy(&ownerBits, block, kOwnerBytes);
  if (ownerBits != 0) {
    delete reinterpret_cast<std::string*>(static_cast<uintptr_t>(ownerBits));
  } else {
    std::free(block);
  }
}

uint32_t HostStringByteLen(const char* text) {
  if (text == nullptr) return 0;
  uint32_t prefix = 0;
  std::memcpy(&prefix, text - sizeof(uint32_t), sizeof prefix);
  return prefix;
}

}  // namespace Platform
