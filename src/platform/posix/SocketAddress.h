// The POSIX view of a resolved address, for the sockets in this folder.
#pragma once

#include <sys/socket.h>

#include "platform/HostAddress.h"

namespace Platform {

inline int SocketFamily(const ResolvedAddress& address) {
  return address.family == AddressFamily::kIpv6 ? AF_INET6 : AF_INET;
}

inline const sockaddr* SocketAddress(const ResolvedAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes);
}

inline socklen_t SocketAddressLength(const ResolvedAddress& address) {
  return static_cast<socklen_t>(address.nLength);
}

}  // namespace Platform
