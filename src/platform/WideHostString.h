// The UTF-16 side of a Unicode host's calls (the W entry points, Windows
// only): its texts turned into library text and back, and results as host
// strings that hold UTF-16. Library text is code page 932 in which a
// character CP932 lacks is kept as an escape (common/Cp932Escapes.h), so a
// path or text goes through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

std::string Utf16ToLibraryText(std::u16string_view text);
std::u16string LibraryTextToUtf16(std::string_view text);
// For a secret: the library text written to 'out', which has room for
// kMaxLibraryBytesPerUtf16Unit bytes a unit; no block is made on the way.
inline constexpr size_t kMaxLibraryBytesPerUtf16Unit = 6;
size_t WriteUtf16AsLibraryText(std::u16string_view text, char* out);
// A host string of UTF-16 text (an OLE string whose length counts its
// bytes, two a unit), freed like every host string.
char* AllocWideHostString(std::u16string_view text);

}  // namespace Platform
