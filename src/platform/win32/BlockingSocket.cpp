// Win32 CBlockingSocket: non-blocking Winsock whose connect, send and receive waits serve the thread's messages.
#include "platform/BlockingSocket.h"

#include "platform/MessageLoop.h"
#include "platform/win32/SocketApi.h"

namespace Platform {
namespace {

// The system's millisecond counter (real waits: test clocks do not apply).
// Differences are taken unsigned, so its wrap-around after 49 days is
// harmless.
uint32_t NowMs() { return ::GetTickCount(); }

// Commands and replies are small and alternate, so segments normally leave
// at once; while a caller sends pieces of a longer text, the stack may
// gather them into full-sized segments (Winsock has no MSG_MORE).
void SetNoDelay(SOCKET s, bool bNoDelay) {
  const BOOL value = bNoDelay ? TRUE : FALSE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

CBlockingSocket::~CBlockingSocket() { Close(); }

bool CBlockingSocket::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
  Close();
  const std::vector<ResolvedAddress> addresses = ResolveHost(host, port);
  m_eConnectFailure = addresses.empty() ? ConnectFailure::kNameNotFound : ConnectFailure::kRefused;
  bool bTimedOut = false;
  for (const ResolvedAddress& address : addresses) {
    if (ConnectTo(address, timeoutMs)) {
      m_eConnectFailure = ConnectFailure::kNone;
      return true;
    }
    if (m_eConnectFailure == ConnectFailure::kCancelled) return false;
    bTimedOut = bTimedOut || m_eConnectFailure == ConnectFailure::kTimedOut;
  }
  if (bTimedOut) m_eConnectFailure = ConnectFailure::kTimedOut;
  return false;
}

bool CBlockingSocket::ConnectTo(const ResolvedAddress& address, uint32_t timeoutMs) {
  const SOCKET s = ::socket(SocketFamily(address), SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  // A child process the host starts must not keep the connection open.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  m_nHandle = static_cast<std::intptr_t>(s);
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    Close();
    return false;
  }
  SetNoDelay(s, true);

  m_eConnectFailure = ConnectFailure::kRefused;
  if (::connect(s, SocketAddress(address), SocketAddressLength(address)) == 0) return true;
  if (::WSAGetLastError() != WSAEWOULDBLOCK) {
    Close();
    return false;
  }
  // A connect that fails is reported in the exception set, one that
  // succeeds in the write set; either ends the wait.
  const WaitResult waited = Wait(true, timeoutMs);
  if (waited != WaitResult::kReady) {
    if (waited == WaitResult::kTimedOut) m_eConnectFailure = ConnectFailure::kTimedOut;
    if (waited == WaitResult::kCancelled) m_eConnectFailure = ConnectFailure::kCancelled;
    Close();
    return false;
  }
  int error = 0;
  int errorLength = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &errorLength) != 0 || error != 0) {
    Close();
    return false;
  }
  return true;
}

WaitResult CBlockingSocket::Wait(bool bWritable, uint32_t timeoutMs) {
  if (!IsOpen()) return WaitResult::kFailed;
  const SocketReadiness readiness = bWritable ? SocketReadiness::kWritable : SocketReadiness::kReadable;
  const uint32_t start = NowMs();
  for (;;) {
    if (Cancelled()) return WaitResult::kCancelled;
    const uint32_t elapsed = NowMs() - start;
    const uint32_t left = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
    // A handler served by the wait may have asked for the cancel: it is
    // looked at after every turn of the loop.
    if (WaitForSocketOrMessages(m_nHandle, readiness, left)) {
      // An error or a close also ends the wait: the next call reports it.
      return Cancelled() ? WaitResult::kCancelled : WaitResult::kReady;
    }
    if (Cancelled()) return WaitResult::kCancelled;
    // The wait may come back early; only the counter decides.
    if (left == 0 || NowMs() - start >= timeoutMs) return WaitResult::kTimedOut;
  }
}

WaitResult CBlockingSocket::WaitReadable(uint32_t timeoutMs) { return Wait(false, timeoutMs); }

WaitResult CBlockingSocket::WaitWritable(uint32_t timeoutMs) { return Wait(true, timeoutMs); }

bool CBlockingSocket::SendAll(std::string_view data, uint32_t timeoutMs, bool bMore) {
  if (!IsOpen() || Cancelled()) return false;
  const SOCKET s = AsSocket(m_nHandle);
  // Switched back before the last piece goes out, so that it and whatever
  // was gathered leave at once.
  SetNoDelay(s, !bMore);
  size_t done = 0;
  while (done < data.size()) {
    const size_t left = data.size() - done;
    const int chunk = left > 0x40000000u ? 0x40000000 : static_cast<int>(left);
    const int n = ::send(s, data.data() + done, chunk, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == SOCKET_ERROR) {
      const int error = ::WSAGetLastError();
      if (error == WSAEINTR) continue;
      if (error == WSAEWOULDBLOCK || error == WSAENOBUFS) {
        if (Wait(true, timeoutMs) != WaitResult::kReady) return false;
        continue;
      }
    }
    return false;
  }
  return true;
}

void CBlockingSocket::Flush() {
  if (!IsOpen()) return;
  SetNoDelay(AsSocket(m_nHandle), true);
}

long CBlockingSocket::Receive(char* buffer, size_t size) {
  if (!IsOpen()) return -1;
  const int want = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
  for (;;) {
    const int n = ::recv(AsSocket(m_nHandle), buffer, want, 0);
    if (n >= 0) return n;
    if (::WSAGetLastError() != WSAEINTR) return -1;
  }
}

void CBlockingSocket::Close() {
  if (!IsOpen()) return;
  const SOCKET s = AsSocket(m_nHandle);
  ::shutdown(s, SD_BOTH);
  ::closesocket(s);
  m_nHandle = kNoHandle;
}

uint16_t LookUpServicePort(const char* service, const char* protocol, uint16_t fallback) {
  const servent* entry = ::getservbyname(service, protocol);
  if (entry == nullptr) return fallback;
  return ntohs(static_cast<u_short>(entry->s_port));
}

std::string CBlockingSocket::LocalAddress() const {
  if (!IsOpen()) return {};
  sockaddr_storage local{};
  int length = sizeof local;
  if (::getsockname(AsSocket(m_nHandle), reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
  char text[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&local), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
    return {};
  }
  return text;
}

}  // namespace Platform
