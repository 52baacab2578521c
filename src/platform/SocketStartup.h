// Making the system's socket layer ready for use, once, while the library
// loads.
#pragma once

namespace Platform {

// Starts up the socket layer (where the system needs that) and checks that
// a stream socket can be made at all, IPv4 or else IPv6. False when sockets
// cannot be used.
bool StartUpSockets();

}  // namespace Platform
