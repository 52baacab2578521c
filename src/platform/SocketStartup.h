// Making the system's socket layer ready for use, once: while the library
// loads, or at its first call where the system forbids that work during
// loading.
#pragma once

namespace Platform {

// Starts up the socket layer (where the system needs that) and checks that
// a stream socket can be made at all, IPv4 or else IPv6. False when sockets
// cannot be used.
bool StartUpSockets();

// True where the start-up (StartUpSockets and its message box) must wait
// for the library's first call: Windows runs a DLL's initialisation under
// the loader lock, where loading the socket DLLs or showing a window may
// deadlock. Loading the library succeeds either way.
bool StartUpAtFirstCall();

}  // namespace Platform
