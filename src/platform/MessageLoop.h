// The calling thread's messages: the notifications of its asynchronous
// sockets and, in the same loop, the host's own windows and the progress
// window. Work that waits (a POP3 reply, the closing pause) dispatches them
// so that the host stays responsive.
#pragma once

#include <cstdint>

namespace Platform {

// Takes every message pending for the calling thread and dispatches it,
// until nothing is pending. True when anything was dispatched.
bool DispatchPendingMessages();

// Blocks until a message arrives or 'maxMs' milliseconds pass, and
// dispatches what arrived. Never blocks longer than 'maxMs'.
void WaitForMessages(uint32_t maxMs);

}  // namespace Platform
