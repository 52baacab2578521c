// The Windows headers, for the .cpp files of this folder only, and the
// conversions every Win32 call here needs: the library's texts and paths
// are code page 932 bytes, the system's wide calls take UTF-16. Code page
// 932 is named explicitly, never the ANSI code page, so the DLL behaves the
// same on a system whose code page is another one.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

inline constexpr UINT kLibraryCodePage = 932;

// CP932 bytes to UTF-16; a byte sequence that is not CP932 becomes the
// system's replacement character.
std::wstring Cp932ToWide(std::string_view text);
// UTF-16 to CP932; a character without a CP932 form becomes "?" (never a
// look-alike).
std::string WideToCp932(std::wstring_view text);
// Text in code page 'codePage' to CP932 ("?" for what CP932 lacks); the
// text as it is when it is not valid in that code page.
std::string CodePageToCp932(UINT codePage, std::string_view text);

// Library text that may hold escapes of characters CP932 lacks
// (common/Cp932Escapes.h: a Unicode host's paths and texts) to UTF-16,
// every escape as its character; and UTF-16 to such text, every character
// CP932 holds as its CP932 bytes, every other one (a lone surrogate too) as
// its escape, so nothing is lost either way.
std::wstring LibraryTextToWide(std::string_view text);
std::string WideToLibraryText(std::wstring_view text);
// The same written to 'out', which has room for kMaxLibraryBytesPerUnit
// bytes a unit of 'text' (no block of its own: for a secret); the bytes
// written.
inline constexpr size_t kMaxLibraryBytesPerUnit = 6;
size_t WriteWideAsLibraryText(std::wstring_view text, char* out);

// A library path (CP932 with escapes, "/" or "\" between components) as the
// wide path the file calls take, with "\" throughout.
std::wstring WidePath(const std::string& path);

// A FILETIME (100 ns since 1601-01-01 UTC) as seconds since 1970, and back.
int64_t UnixTimeFromFileTime(const FILETIME& fileTime);
FILETIME FileTimeFromUnixTime(int64_t unixTime);

// The value of an environment variable as CP932 text; false when it is
// not set.
bool GetEnvironmentText(const wchar_t* name, std::string& value);
// The same as library text, for a path: what CP932 lacks kept as escapes.
bool GetEnvironmentPath(const wchar_t* name, std::string& value);

}  // namespace Platform
