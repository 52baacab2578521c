// The core hands every text over as CP932 bytes; GTK wants UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace TarvexGtk {

// Converts up to the first NUL (a list line is a C string on screen, as in a
// list box). A byte sequence that is not CP932 becomes U+FFFD, so one bad byte
// never loses the rest of the line.
std::string Cp932ToUtf8(const char* pszText, size_t nLength);
inline std::string Cp932ToUtf8(const std::string& text) { return Cp932ToUtf8(text.data(), text.size()); }

}  // namespace TarvexGtk
