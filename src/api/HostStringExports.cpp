// Exports for host strings and the status listener.
#include "platform/HostString.h"
#include "tarvex.h"
#include "ui/StatusListener.h"

extern "C" {

TARVEX_API void FreeHostString(char* text) { Platform::FreeHostString(text); }

TARVEX_API uint32_t HostStringByteLen(const char* text) { return Platform::HostStringByteLen(text); }

TARVEX_API void SetStatusListener(TarvexStatusListener listener, void* context) {
  SetStatusListenerCallback(listener, context);
}

}  // extern "C"
