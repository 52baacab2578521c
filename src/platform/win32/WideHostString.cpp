// Win32 UTF-16 host texts: library text to and from UTF-16, and BSTRs of UTF-16 for results.
#include "platform/WideHostString.h"

#include <climits>
#include <new>

#include "platform/win32/WindowsApi.h"

#include <oleauto.h>

namespace Platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::string Utf16ToLibraryText(std::u16string_view text) {
  return WideToLibraryText(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

size_t WriteUtf16AsLibraryText(std::u16string_view text, char* out) {
  static_assert(kMaxLibraryBytesPerUtf16Unit == kMaxLibraryBytesPerUnit);
  return WriteWideAsLibraryText(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()), out);
}

std::u16string LibraryTextToUtf16(std::string_view text) {
  const std::wstring wide = LibraryTextToWide(text);
  return std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
}

char* AllocWideHostString(std::u16string_view text) {
  // A BSTR's length prefix counts bytes in 32 bits.
  if (text.size() > (UINT_MAX - 8) / 2) throw std::bad_alloc();
  BSTR block = ::SysAllocStringLen(text.empty() ? L"" : reinterpret_cast<const wchar_t*>(text.data()),
                                   static_cast<UINT>(text.size()));
  if (block == nullptr) throw std::bad_alloc();
  return reinterpret_cast<char*>(block);
}

}  // namespace Platform
