// Host strings: the text results handed to the host. Laid out like an OLE
// string: a 32-bit byte length, the bytes, a NUL; the pointer given out
// addresses the first byte. Never null; may hold NUL bytes. (The blocks come
// from the system's allocator for such strings where it has one, so that
// hosts may free them with it.)
#pragma once

#include <cstdint>
#include <string_view>

namespace Platform {

char* AllocHostString(std::string_view text);
void FreeHostString(char* text);
uint32_t HostStringByteLen(const char* text);

}  // namespace Platform
