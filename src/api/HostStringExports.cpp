// Exports for host strings and the status listener.
#include "api/Globals.h"
#include "platform/HostString.h"
#include "tarvex.h"
#include "ui/StatusListener.h"

extern "C" {

// These two serve the host strings that every text export gives back, also
// the empty ones given after a failed start-up, so they work in any state.
TARVEX_API void FreeHostString(char* text) { Platform::FreeHostString(text); }

TARVEX_API uint32_t HostStringByteLen(const char* text) { return Platform::HostStringByteLen(text); }

TARVEX_API void SetStatusListener(TarvexStatusListener listener, void* context) {
  if (!LibraryUsable()) return;
  SetStatusListenerCallback(listener, context);
}

}  // extern "C"
