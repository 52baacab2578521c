// Win32 StartUpSockets: WSAStartup for Windows Sockets 1.1, kept until the process ends, and a socket probe.
#include "platform/SocketStartup.h"

#include "platform/win32/WindowsApi.h"

namespace Platform {

bool StartUpSockets() {
  // Windows Sockets 1.1 is all the library asks for. The start-up stays in
  // force until the process ends: the library's sockets may outlive any
  // point where a matching WSACleanup could run.
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  if (LOBYTE(data.wVersion) < 1) {
    ::WSACleanup();
    return false;
  }
  for (const int family : {AF_INET, AF_INET6}) {
    const SOCKET probe = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (probe != INVALID_SOCKET) {
      ::closesocket(probe);
      return true;
    }
  }
  ::WSACleanup();
  return false;
}

bool StartUpAtFirstCall() { return true; }

}  // namespace Platform
