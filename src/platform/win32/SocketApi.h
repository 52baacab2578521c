// The Windows socket and window headers, in the order they must come
// (winsock2.h before windows.h, which would otherwise pull in the old
// winsock.h), and the Winsock view of a resolved address. Only the .cpp
// files of this folder include it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include "platform/HostAddress.h"

namespace Platform {

inline int SocketFamily(const ResolvedAddress& address) {
  return address.family == AddressFamily::kIpv6 ? AF_INET6 : AF_INET;
}

inline const sockaddr* SocketAddress(const ResolvedAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes);
}

inline int SocketAddressLength(const ResolvedAddress& address) { return static_cast<int>(address.nLength); }

// A SOCKET kept in the integer that portable headers hold it in.
inline SOCKET AsSocket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace Platform
