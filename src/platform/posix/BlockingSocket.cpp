// POSIX CBlockingSocket: non-blocking descriptors whose connect, send and receive waits serve the thread's messages.
#include "platform/BlockingSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform/MessageLoop.h"
#include "platform/posix/SocketAddress.h"

namespace Platform {
namespace {

// Milliseconds of a clock that only moves forward (unaffected by clock
// settings and by test clocks: these are real waits).
int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The descriptor that the handle holds.
int AsFd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

CBlockingSocket::~CBlockingSocket() { Close(); }

// Tries the addresses in ResolveHost's order until one connects. Each attempt gets the whole
// timeoutMs, so a name with three silent addresses can take three times that long.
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
  // A timeout outranks a later refusal: if the first address times out and the second refuses, the
  // member holds kRefused here and the caller is told kTimedOut.
  if (bTimedOut) m_eConnectFailure = ConnectFailure::kTimedOut;
  return false;
}

bool CBlockingSocket::ConnectTo(const ResolvedAddress& address, uint32_t timeoutMs) {
  const int fd = ::socket(SocketFamily(address), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  // Stored before the connection stands, because Wait and Close work on m_nHandle.
  m_nHandle = fd;
  // Commands and replies are small and alternate: do not hold them back.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Stands for every failure below unless the wait times out or is cancelled.
  m_eConnectFailure = ConnectFailure::kRefused;
  if (::connect(fd, SocketAddress(address), SocketAddressLength(address)) == 0) return true;
  if (errno != EINPROGRESS) {
    Close();
    return false;
  }
  const WaitResult waited = Wait(true, timeoutMs);
  if (waited != WaitResult::kReady) {
    if (waited == WaitResult::kTimedOut) m_eConnectFailure = ConnectFailure::kTimedOut;
    if (waited == WaitResult::kCancelled) m_eConnectFailure = ConnectFailure::kCancelled;
    Close();
    return false;
  }
  int error = 0;
  socklen_t errorLength = sizeof error;
  // A descriptor turns writable when the connect fails as well as when it succeeds; SO_ERROR tells
  // which.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0) {
    Close();
    return false;
  }
  return true;
}

WaitResult CBlockingSocket::Wait(bool bWritable, uint32_t timeoutMs) {
  if (!IsOpen()) return WaitResult::kFailed;
  const SocketReadiness readiness = bWritable ? SocketReadiness::kWritable : SocketReadiness::kReadable;
  // The deadline is fixed once, so served messages do not stretch the wait: with 1000 ms and a
  // message handled after 300, the next turn waits at most 700.
  const int64_t deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    if (Cancelled()) return WaitResult::kCancelled;
    const int64_t left = deadline - MonotonicMs();
    // A handler served by the wait may have asked for the cancel: it is
    // looked at after every turn of the loop.
    if (WaitForSocketOrMessages(m_nHandle, readiness, left > 0 ? static_cast<uint32_t>(left) : 0)) {
      // An error or hang-up also ends the wait: the next call reports it.
      return Cancelled() ? WaitResult::kCancelled : WaitResult::kReady;
    }
    if (Cancelled()) return WaitResult::kCancelled;
    // With timeoutMs 0 the socket is still polled once, since this test comes after the wait.
    if (left <= 0 || MonotonicMs() >= deadline) return WaitResult::kTimedOut;
  }
}

WaitResult CBlockingSocket::WaitReadable(uint32_t timeoutMs) { return Wait(false, timeoutMs); }

WaitResult CBlockingSocket::WaitWritable(uint32_t timeoutMs) { return Wait(true, timeoutMs); }

// On false a part of the data may already be sent, so the same call cannot simply be repeated on
// this connection. Empty data succeeds without a send if the socket is open and not cancelled.
bool CBlockingSocket::SendAll(std::string_view data, uint32_t timeoutMs, bool bMore) {
  if (!IsOpen() || Cancelled()) return false;
  // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error where SIGPIPE could end the
  // process. MSG_MORE lets the kernel hold back a partial segment until more data or Flush.
  const int flags = MSG_NOSIGNAL | (bMore ? MSG_MORE : 0);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(AsFd(m_nHandle), data.data() + done, data.size() - done, flags);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The send buffer is full. The timeout starts anew with each such wait, so it limits one
      // stall and not the whole transfer.
      if (Wait(true, timeoutMs) != WaitResult::kReady) return false;
      continue;
    }
    return false;
  }
  return true;
}

void CBlockingSocket::Flush() {
  if (!IsOpen()) return;
  // Setting TCP_NODELAY (again) pushes out the bytes held back.
  const int one = 1;
  ::setsockopt(AsFd(m_nHandle), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Does not wait for data: -1 covers errors and also "nothing there yet" (EAGAIN), so WaitReadable
// belongs before it. For a non-zero size, 0 means that the peer has finished sending.
long CBlockingSocket::Receive(char* buffer, size_t size) {
  if (!IsOpen()) return -1;
  for (;;) {
    const ssize_t n = ::recv(AsFd(m_nHandle), buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

void CBlockingSocket::Close() {
  if (!IsOpen()) return;
  ::shutdown(AsFd(m_nHandle), SHUT_RDWR);
  ::close(AsFd(m_nHandle));
  // Makes a second Close, or the destructor after it, do nothing; the system may have given the
  // descriptor number to another file by then.
  m_nHandle = kNoHandle;
}

uint16_t LookUpServicePort(const char* service, const char* protocol, uint16_t fallback) {
  const servent* entry = ::getservbyname(service, protocol);
  if (entry == nullptr) return fallback;
  // s_port is in network byte order: port 110 reads as 28160 on a little-endian machine until
  // ntohs swaps it.
  return ntohs(static_cast<uint16_t>(entry->s_port));
}

std::string CBlockingSocket::LocalAddress() const {
  if (!IsOpen()) return {};
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (::getsockname(AsFd(m_nHandle), reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
  char text[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&local), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
    return {};
  }
  return text;
}

}  // namespace Platform
