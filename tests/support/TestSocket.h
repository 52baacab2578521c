// The few socket calls the test servers and the socket tests make, the same
// on POSIX and on Winsock, so that the loopback servers and the cases that
// build odd peers by hand run on both systems. Throws std::runtime_error
// where a test cannot go on (no loopback listener).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace TestSocket {

// A descriptor or a SOCKET; kNone when there is none.
using Handle = std::intptr_t;
constexpr Handle kNone = -1;

// A listener on 127.0.0.1 (or ::1) on a free port; 'port' receives it.
Handle ListenOnLoopback(int& port, bool bIpv6 = false, int backlog = 16);
// Accepts a pending connection; kNone when there is none.
Handle Accept(Handle listener);
// Starts connecting to 127.0.0.1:'port' without waiting for the outcome.
Handle ConnectWithoutWaiting(int port);

// Waits up to 'ms' until the socket is readable (or writable). True when it is.
bool WaitReadable(Handle s, int ms);
bool WaitWritable(Handle s, int ms);

// send/recv: the count, or -1 with the error in LastError(). 'bUrgent'
// sends the bytes as TCP urgent data. A closed peer never raises a signal.
long Send(Handle s, const char* data, size_t length, bool bUrgent = false);
long Receive(Handle s, char* buffer, size_t length);
// The last call failed only because it would have had to wait.
bool WouldBlock();
std::string LastErrorText();

// Whether the program runs under Wine, whose sockets report a peer's reset
// as an orderly close once the reset has ended a wait.
bool RunningUnderWine();

void Close(Handle s);
// Closes with a reset (RST) instead of a normal close.
void Reset(Handle s);

}  // namespace TestSocket
