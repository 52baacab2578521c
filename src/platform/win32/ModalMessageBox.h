// The library's one message box ("socket init error"), on the desktop when
// there is one to show it on.
#pragma once

namespace Platform::Win32 {

// Shows the CP932 text with one OK button and waits for it. Without an
// interactive desktop the text goes to the debugger's output and stderr.
void ShowModalMessageBox(const char* pszText);

}  // namespace Platform::Win32
