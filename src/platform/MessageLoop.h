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

// What a socket is waited for.
enum class SocketReadiness { kReadable, kWritable };

// Blocks until the socket 'handle' (the system's descriptor or socket, as
// CBlockingSocket holds it) is ready, a message arrives or 'maxMs'
// milliseconds pass, and dispatches what arrived. True when the socket is
// ready (an error or a close counts: the next call on it tells). With
// 'maxMs' 0 it only looks.
bool WaitForSocketOrMessages(std::intptr_t handle, SocketReadiness eReadiness, uint32_t maxMs);

}  // namespace Platform
