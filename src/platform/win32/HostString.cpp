// Host strings are OLE Automation strings (BSTR): a VB host's "As String"
// result and SysFreeString take them as they are.
#include "platform/HostString.h"

#include <algorithm>
#include <climits>
#include <new>

#include "platform/win32/WindowsApi.h"

#include <oleauto.h>

namespace Platform {

char* AllocHostString(std::string_view text) {
  // The length prefix of a BSTR is 32 bits.
  const UINT length = text.size() > UINT_MAX - 8 ? UINT_MAX - 8 : static_cast<UINT>(text.size());
  BSTR block = ::SysAllocStringByteLen(length > 0 ? text.data() : "", length);
  if (block == nullptr) throw std::bad_alloc();
  return reinterpret_cast<char*>(block);
}

char* AllocHostString(size_t maxBytes, const std::function<size_t(char*)>& fill) {
  // The length prefix of a BSTR is 32 bits: no room beyond it can be had.
  if (maxBytes > UINT_MAX - 8) throw std::bad_alloc();
  const UINT room = static_cast<UINT>(maxBytes);
  BSTR block = ::SysAllocStringByteLen(nullptr, room);
  if (block == nullptr) throw std::bad_alloc();
  size_t length = 0;
  try {
    length = std::min<size_t>(fill(reinterpret_cast<char*>(block)), room);
  } catch (...) {
    ::SysFreeString(block);
    throw;
  }
  if (length == room) return reinterpret_cast<char*>(block);
  // A BSTR's length is fixed when it is made: the bytes written go into one
  // of their own length.
  BSTR exact = ::SysAllocStringByteLen(reinterpret_cast<const char*>(block), static_cast<UINT>(length));
  ::SysFreeString(block);
  if (exact == nullptr) throw std::bad_alloc();
  return reinterpret_cast<char*>(exact);
}

// A BSTR is the system's block: the bytes are copied into one, and the
// string that held them is freed here.
char* AdoptHostString(std::string&& block, size_t length) {
  if (block.size() <= kHostStringHeadRoom + length) throw std::bad_alloc();
  const std::string held = std::move(block);
  return AllocHostString(std::string_view(held).substr(kHostStringHeadRoom, length));
}

void FreeHostString(char* text) {
  if (text == nullptr) return;
  ::SysFreeString(reinterpret_cast<BSTR>(text));
}

uint32_t HostStringByteLen(const char* text) {
  if (text == nullptr) return 0;
  return ::SysStringByteLen(reinterpret_cast<BSTR>(const_cast<char*>(text)));
}

}  // namespace Platform
