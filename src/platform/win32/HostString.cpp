// Host strings are OLE Automation strings (BSTR): a VB host's "As String"
// result and SysFreeString take them as they are.
#include "platform/HostString.h"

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

void FreeHostString(char* text) {
  if (text == nullptr) return;
  ::SysFreeString(reinterpret_cast<BSTR>(text));
}

uint32_t HostStringByteLen(const char* text) {
  if (text == nullptr) return 0;
  return ::SysStringByteLen(reinterpret_cast<BSTR>(const_cast<char*>(text)));
}

}  // namespace Platform
