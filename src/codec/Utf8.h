// UTF-8: one code point written, one sequence read (the strict form:
// no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Codec {

// Appends the UTF-8 form of 'cp' (at most U+10FFFF).
void AppendUtf8(std::string& out, uint32_t cp);

// The length of the well-formed sequence at p[i] (p holding n bytes), with
// its code point in 'cp'; 0 when no character starts there.
size_t ReadUtf8(const unsigned char* p, size_t n, size_t i, uint32_t& cp);

}  // namespace Codec
