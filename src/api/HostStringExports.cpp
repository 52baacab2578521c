// Exports for host strings and the status listener.
#include "api/ExportFrame.h"
#include "api/HostListeners.h"
#include "common/Cp932Escapes.h"
#include "platform/HostString.h"
#include "tarvex.h"
#include "ui/StatusListener.h"

namespace {

// The host's listener has the exports' calling convention (__stdcall on
// Windows), the library's internal listeners the C++ default: a forwarder
// bridges the two.
TarvexStatusListener g_hostStatusListener = nullptr;
void* g_hostStatusContext = nullptr;

// A code page 932 host reads "〓" for what its code page lacks; a Unicode
// host's listener (Windows) takes the line as it is.
void ForwardStatusLineToHost(const char* line, void*) {
  if (g_hostStatusListener != nullptr) {
    if (Common::HasCp932Escapes(line)) {
      g_hostStatusListener(Common::Cp932EscapesAsGetaMarks(line).c_str(), g_hostStatusContext);
    } else {
      g_hostStatusListener(line, g_hostStatusContext);
    }
  }
  if (g_pfnWideStatusForwarder != nullptr) g_pfnWideStatusForwarder(line);
}

}  // namespace

void (*g_pfnWideStatusForwarder)(const char* line) = nullptr;

void UpdateStatusListenerCallback() {
  const bool bAny = g_hostStatusListener != nullptr || g_pfnWideStatusForwarder != nullptr;
  SetStatusListenerCallback(bAny ? &ForwardStatusLineToHost : nullptr, nullptr);
}

extern "C" {

// These two serve the host strings that every text export gives back, also
// the empty ones given after a failed start-up, so they work in any state.
TARVEX_API void FreeHostString(char* text) { Platform::FreeHostString(text); }

TARVEX_API uint32_t HostStringByteLen(const char* text) { return Platform::HostStringByteLen(text); }

TARVEX_API void SetStatusListener(TarvexStatusListener listener, void* context) {
  ExportFrame::Run(ExportRole::kSetting, "SetStatusListener", [&](CExportRun&) {
    g_hostStatusListener = listener;
    g_hostStatusContext = context;
    UpdateStatusListenerCallback();
  });
}

}  // extern "C"
