// Host strings: the text results handed to the host. Laid out like an OLE
// string: a 32-bit byte length, the bytes, a NUL; the pointer given out
// addresses the first byte. Never null; may hold NUL bytes. (The blocks come
// from the system's allocator for such strings where it has one, so that
// hosts may free them with it.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

char* AllocHostString(std::string_view text);
// A host string whose bytes 'fill' writes where they will stay: it is
// given room for 'maxBytes' and returns how many it wrote (at most that).
// A long result is then not made elsewhere and copied.
char* AllocHostString(size_t maxBytes, const std::function<size_t(char*)>& fill);

// The room a block needs before a host string's bytes, on every system.
constexpr size_t kHostStringHeadRoom = 12;
// A host string of the 'length' bytes at block.data() + kHostStringHeadRoom
// (block.size() must be larger than kHostStringHeadRoom + length, for the
// NUL). Where host strings can live in such a block, it is taken over and
// 'block' is left empty: a large text made where it was received is then
// handed out without a copy. Elsewhere the bytes are copied.
char* AdoptHostString(std::string&& block, size_t length);
void FreeHostString(char* text);
uint32_t HostStringByteLen(const char* text);

}  // namespace Platform
