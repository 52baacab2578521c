// Win32 ProgramTextToCp932: a program's output in the ANSI code page, converted to code page 932.
#include "platform/TextConversion.h"

#include "platform/win32/WindowsApi.h"

namespace Platform {

std::string ProgramTextToCp932(std::string_view text) {
  bool bAscii = true;
  for (unsigned char c : text) bAscii = bAscii && c < 0x80;
  if (bAscii) return std::string(text);
  // Programs and the system's narrow functions (RasGetErrorStringA, ...)
  // write in the ANSI code page, which need not be 932.
  return CodePageToCp932(::GetACP(), text);
}

}  // namespace Platform
