/*
 * Puts the sockets of both systems behind one Handle, with the differences kept in small helpers
 * and #ifdef branches. A test gets a listener and its port from ListenOnLoopback, connects to that
 * port, waits until a socket is ready, then accepts and transfers. The listener throws on failure;
 * the other calls that make a socket return kNone, and transfers return -1. The cause must be read
 * with WouldBlock or LastErrorText before another call replaces it. The caller owns each handle
 * and ends it once, with Close or Reset.
 */
#include "support/TestSocket.h"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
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
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace TestSocket {
namespace {

#ifdef _WIN32
using Native = SOCKET;
using AddressLength = int;
constexpr int kStream = SOCK_STREAM;
Native AsNative(Handle s) { return static_cast<SOCKET>(s); }
int LastCode() { return WSAGetLastError(); }

// Winsock is started before main by every Windows test program
// (tests/win32/support/WinsockStartup.cpp), as the library's exports start
// it for their hosts.

bool WaitFor(Handle s, int ms, bool bWrite) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(AsNative(s), &set);
  // 1500 ms becomes 1 s and 500000 us. Winsock ignores select's first argument.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  return select(0, bWrite ? nullptr : &set, bWrite ? &set : nullptr, nullptr, &limit) > 0;
}
#else
using Native = int;
using AddressLength = socklen_t;
// Child processes (the private mail servers) must not inherit the sockets.
constexpr int kStream = SOCK_STREAM | SOCK_CLOEXEC;
Native AsNative(Handle s) { return static_cast<int>(s); }
int LastCode() { return errno; }

bool WaitFor(Handle s, int ms, bool bWrite) {
  pollfd pfd{AsNative(s), static_cast<short>(bWrite ? POLLOUT : POLLIN), 0};
  // A hangup or an error also makes poll return above 0, so true can mean that the next call fails
  // at once. An interrupted wait gives false.
  return poll(&pfd, 1, ms) > 0;
}
#endif

}  // namespace

Handle ListenOnLoopback(int& port, bool bIpv6, int backlog) {
  const Native fd = socket(bIpv6 ? AF_INET6 : AF_INET, kStream, 0);
  // INVALID_SOCKET has all bits set and becomes -1 in the cast, so one test against kNone serves
  // both systems.
  if (static_cast<Handle>(fd) == kNone) throw std::runtime_error("TestSocket: socket failed");
#ifndef _WIN32
  // On Windows SO_REUSEADDR would let two listeners share a port.
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  // Zeroed, so the port is 0 and bind picks a free one, which getsockname then writes back into
  // this storage.
  sockaddr_storage storage{};
  AddressLength len = 0;
  if (bIpv6) {
    auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
    addr->sin6_family = AF_INET6;
    addr->sin6_addr = in6addr_loopback;
    len = sizeof *addr;
  } else {
    auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *addr;
  }
  auto* any = reinterpret_cast<sockaddr*>(&storage);
  if (bind(fd, any, len) != 0 || listen(fd, backlog) != 0 || getsockname(fd, any, &len) != 0) {
    Close(static_cast<Handle>(fd));
    throw std::runtime_error(bIpv6 ? "TestSocket: cannot listen on ::1" : "TestSocket: cannot listen on 127.0.0.1");
  }
  port = bIpv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
#ifdef _WIN32
  // Does for Windows what SOCK_CLOEXEC does elsewhere: child processes do not inherit the
  // listener.
  SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
#endif
  return static_cast<Handle>(fd);
}

Handle Accept(Handle listener) {
#ifdef _WIN32
  const Native fd = accept(AsNative(listener), nullptr, nullptr);
#else
  // An accepted socket does not take over the listener's close-on-exec flag, so it is asked for
  // again.
  const Native fd = accept4(AsNative(listener), nullptr, nullptr, SOCK_CLOEXEC);
#endif
  return static_cast<Handle>(fd) == kNone ? kNone : static_cast<Handle>(fd);
}

Handle ConnectWithoutWaiting(int port) {
  const Native fd = socket(AF_INET, kStream, 0);
  if (static_cast<Handle>(fd) == kNone) return kNone;
#ifdef _WIN32
  u_long nonBlocking = 1;
  ioctlsocket(fd, FIONBIO, &nonBlocking);
#else
  fcntl(fd, F_SETFL, O_NONBLOCK);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // On a non-blocking socket this normally returns an error while the handshake goes on, so the
  // result is not looked at. The outcome shows later, through WaitWritable or a transfer.
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return static_cast<Handle>(fd);
}

bool WaitReadable(Handle s, int ms) { return WaitFor(s, ms, false); }
bool WaitWritable(Handle s, int ms) { return WaitFor(s, ms, true); }

long Send(Handle s, const char* data, size_t length, bool bUrgent) {
#ifdef _WIN32
  const int flags = bUrgent ? MSG_OOB : 0;
  return send(AsNative(s), data, static_cast<int>(length), flags);
#else
  // Without MSG_NOSIGNAL a send to a closed peer would raise SIGPIPE, which by default ends the
  // process. With MSG_OOB only the last byte of the data is urgent.
  const int flags = MSG_NOSIGNAL | (bUrgent ? MSG_OOB : 0);
  return static_cast<long>(send(AsNative(s), data, length, flags));
#endif
}

long Receive(Handle s, char* buffer, size_t length) {
#ifdef _WIN32
  return recv(AsNative(s), buffer, static_cast<int>(length), 0);
#else
  return static_cast<long>(recv(AsNative(s), buffer, length, 0));
#endif
}

bool WouldBlock() {
#ifdef _WIN32
  const int code = LastCode();
  return code == WSAEWOULDBLOCK || code == WSAEINTR;
#else
  const int code = LastCode();
  return code == EAGAIN || code == EWOULDBLOCK || code == EINTR;
#endif
}

std::string LastErrorText() {
#ifdef _WIN32
  return "Winsock error " + std::to_string(LastCode());
#else
  return std::strerror(LastCode());
#endif
}

bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; the one in Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

void Close(Handle s) {
  if (s == kNone) return;
#ifdef _WIN32
  closesocket(AsNative(s));
#else
  close(AsNative(s));
#endif
}

void Reset(Handle s) {
  if (s == kNone) return;
  // Lingering switched on with a time of 0 makes the close drop unsent data and send RST.
  const linger hard{1, 0};
  setsockopt(AsNative(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  Close(s);
}

}  // namespace TestSocket
