// Win32 ShowModalMessageBox: MessageBoxW on the desktop, else the debugger's output and stderr.
#include "platform/win32/ModalMessageBox.h"

#include "platform/win32/WindowsApi.h"

#include <cstdio>
#include <string>

#include "platform/ModuleLoader.h"

namespace Platform::Win32 {

void ShowModalMessageBox(const char* pszText) {
  const std::wstring text = Cp932ToWide(pszText != nullptr ? std::string_view(pszText) : std::string_view());
  if (!Platform::DisplayAvailable()) {
    OutputDebugStringW((text + L"\n").c_str());
    std::fprintf(stderr, "%s\n", pszText != nullptr ? pszText : "");
    return;
  }
  // No owner: the host's windows may belong to another thread. Task-modal
  // so that the host's own top-level windows wait for the answer too.
  MessageBoxW(nullptr, text.c_str(), L"Tarvex", MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace Platform::Win32
