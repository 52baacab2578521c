// POSIX CAsyncSocket: a non-blocking descriptor watched by GLib sources on the thread's message context.
#include "platform/AsyncSocket.h"

#include <glib-unix.h>
#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/HostAddress.h"
#include "platform/posix/MessageContext.h"
#include "platform/posix/SocketAddress.h"

namespace Platform {

namespace {
constexpr int kInvalidSocket = -1;
}  // namespace

// The descriptor and the GLib sources that watch it. The owner's handlers
// are called from here.
class CAsyncSocket::CImpl {
 public:
  explicit CImpl(CAsyncSocket& owner) : m_owner(owner) {}
  ~CImpl() { Close(); }

  bool Create() { return OpenSocketFor(AF_INET); }
  bool Connect(const std::string& host, int port);
  int Send(const void* data, int length);
  int Receive(void* buffer, int length);
  void Close();

  bool IsOpen() const { return m_hSocket != kInvalidSocket; }
  int LastError() const { return m_nLastError; }
  const std::string& Peer() const { return m_strPeer; }

 private:
  // A GLib source watching the socket's descriptor for one purpose.
  struct CSocketSource {
    GSource base;
    CImpl* pOwner;
    bool bConnect;
  };

  bool OpenSocketFor(int family);
  // Connects to the next address; false when none is left (m_nLastError
  // holds the error of the last one).
  bool TryNextAddress();
  // A new source of this socket for the message context, not yet attached.
  GSource* NewSource(bool bConnect, const char* name);
  void WatchConnect();
  void WatchRead();
  void ArmRead(bool bArm);
  void DropSources();
  static gboolean SourceDispatch(GSource* source, GSourceFunc callback, gpointer data);
  gboolean HandleConnectEvent(GSource* source);
  gboolean HandleReadEvent(GSource* source);

  CAsyncSocket& m_owner;
  int m_hSocket = kInvalidSocket;
  std::vector<ResolvedAddress> m_addresses;
  size_t m_nNextAddress = 0;
  int m_nFamily = 0;
  bool m_bConnectIssued = false;
  bool m_bReadArmed = false;
  bool m_bPeerClosed = false;
  // The last Receive filled its buffer: more bytes are likely waiting.
  bool m_bLastReadFilled = false;
  int m_nLastError = 0;
  GMainContext* m_pContext = nullptr;
  GSource* m_pConnectSource = nullptr;
  GSource* m_pReadSource = nullptr;
  void* m_pReadTag = nullptr;
  std::string m_strPeer;
};

bool CAsyncSocket::CImpl::OpenSocketFor(int family) {
  if (m_hSocket != kInvalidSocket) {
    DropSources();
    ::close(m_hSocket);
    m_hSocket = kInvalidSocket;
  }
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    m_nLastError = errno;
    return false;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_hSocket = fd;
  m_nFamily = family;
  m_bConnectIssued = false;
  m_bPeerClosed = false;
  return true;
}

bool CAsyncSocket::CImpl::Connect(const std::string& host, int port) {
  if (port < 1 || port > 65535) {
    m_nLastError = EINVAL;
    return false;
  }
  m_addresses = ResolveHost(host, static_cast<uint16_t>(port));
  m_nNextAddress = 0;
  if (m_addresses.empty()) {
    m_nLastError = EHOSTUNREACH;
    m_strPeer = host;
    return false;
  }
  return TryNextAddress();
}

bool CAsyncSocket::CImpl::TryNextAddress() {
  while (m_nNextAddress < m_addresses.size()) {
    const ResolvedAddress& address = m_addresses[m_nNextAddress++];
    m_strPeer = FormatAddress(address);
    // A socket is used for one connect attempt; a later attempt (another
    // address, or the same socket asked to connect again) gets a fresh one.
    const int family = SocketFamily(address);
    if (m_hSocket == kInvalidSocket || m_bConnectIssued || m_nFamily != family) {
      if (!OpenSocketFor(family)) continue;
    }
    m_bConnectIssued = true;
    const int rc = ::connect(m_hSocket, SocketAddress(address), SocketAddressLength(address));
    if (rc == 0 || errno == EINPROGRESS || errno == EINTR) {
      // The outcome arrives as a notification, even when already connected.
      WatchConnect();
      return true;
    }
    m_nLastError = errno;
  }
  return false;
}

GSource* CAsyncSocket::CImpl::NewSource(bool bConnect, const char* name) {
  if (m_pContext == nullptr) m_pContext = g_main_context_ref(MessageContext());
  static GSourceFuncs funcs = {nullptr, nullptr, SourceDispatch, nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&funcs, sizeof(CSocketSource));
  auto* own = reinterpret_cast<CSocketSource*>(source);
  own->pOwner = this;
  own->bConnect = bConnect;
  g_source_set_name(source, name);
  return source;
}

void CAsyncSocket::CImpl::WatchConnect() {
  GSource* source = NewSource(true, "tarvex socket connect");
  g_source_add_unix_fd(source, m_hSocket, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP));
  g_source_attach(source, m_pContext);
  m_pConnectSource = source;
}

void CAsyncSocket::CImpl::WatchRead() {
  GSource* source = NewSource(false, "tarvex socket read");
  g_source_attach(source, m_pContext);
  m_pReadSource = source;
  m_pReadTag = nullptr;
  ArmRead(true);
}

void CAsyncSocket::CImpl::ArmRead(bool bArm) {
  m_bReadArmed = bArm;
  if (m_pReadSource == nullptr || m_bPeerClosed) return;
  // A disarmed socket is not polled at all (a hung-up descriptor would
  // otherwise stay ready for ever). Urgent data is not watched: nothing
  // reads it out of band, so a pending urgent byte would keep the
  // descriptor ready with nothing to read.
  if (bArm && m_pReadTag == nullptr) {
    m_pReadTag = g_source_add_unix_fd(m_pReadSource, m_hSocket,
                                      static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP));
  } else if (!bArm && m_pReadTag != nullptr) {
    g_source_remove_unix_fd(m_pReadSource, m_pReadTag);
    m_pReadTag = nullptr;
  }
}

void CAsyncSocket::CImpl::DropSources() {
  for (GSource** slot : {&m_pConnectSource, &m_pReadSource}) {
    if (*slot != nullptr) {
      g_source_destroy(*slot);
      g_source_unref(*slot);
      *slot = nullptr;
    }
  }
  m_pReadTag = nullptr;
  m_bReadArmed = false;
}

void CAsyncSocket::CImpl::Close() {
  DropSources();
  if (m_hSocket != kInvalidSocket) {
    ::close(m_hSocket);
    m_hSocket = kInvalidSocket;
  }
  m_bConnectIssued = false;
  m_bPeerClosed = false;
  if (m_pContext != nullptr) {
    g_main_context_unref(m_pContext);
    m_pContext = nullptr;
  }
}

int CAsyncSocket::CImpl::Send(const void* data, int length) {
  if (m_hSocket == kInvalidSocket || length < 0) {
    m_nLastError = ENOTCONN;
    return -1;
  }
  const char* bytes = static_cast<const char*>(data);
  int sent = 0;
  int waits = 0;
  while (sent < length) {
    const ssize_t n = ::send(m_hSocket, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits < 100) {
      // The socket's buffer is full: wait up to 10 s in all for room.
      pollfd pfd{m_hSocket, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
      ++waits;
      continue;
    }
    m_nLastError = n < 0 ? errno : EPIPE;
    return sent > 0 ? sent : -1;
  }
  return sent;
}

int CAsyncSocket::CImpl::Receive(void* buffer, int length) {
  if (m_hSocket == kInvalidSocket || length < 0) {
    m_nLastError = ENOTCONN;
    return -1;
  }
  ArmRead(true);
  for (;;) {
    const ssize_t n = ::recv(m_hSocket, buffer, static_cast<size_t>(length), 0);
    if (n >= 0) {
      m_bLastReadFilled = n == length && length > 0;
      return static_cast<int>(n);
    }
    if (errno == EINTR) continue;
    m_nLastError = errno;
    return -1;
  }
}

gboolean CAsyncSocket::CImpl::SourceDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* own = reinterpret_cast<CSocketSource*>(source);
  CImpl* self = own->pOwner;
  return own->bConnect ? self->HandleConnectEvent(source) : self->HandleReadEvent(source);
}

gboolean CAsyncSocket::CImpl::HandleConnectEvent(GSource* source) {
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  // This source has done its work whatever the outcome.
  if (m_pConnectSource == source) {
    m_pConnectSource = nullptr;
    g_source_unref(source);
  }
  if (error != 0) {
    m_nLastError = error;
    if (TryNextAddress()) return G_SOURCE_REMOVE;
    m_owner.OnConnect(m_nLastError);
    return G_SOURCE_REMOVE;
  }
  // Reading is watched before the handler runs: it may wait for the
  // server's first line inside this notification.
  WatchRead();
  m_owner.OnConnect(0);
  return G_SOURCE_REMOVE;
}

gboolean CAsyncSocket::CImpl::HandleReadEvent(GSource* source) {
  // Several reads per dispatch while bytes wait, as a queue of read
  // notifications would deliver them, bounded so other sources get a turn.
  for (int round = 0; round < 128; ++round) {
    if (g_source_is_destroyed(source) || m_pReadSource != source || !m_bReadArmed) return G_SOURCE_CONTINUE;
    if (round == 0) {
      int available = 0;
      if (ioctl(m_hSocket, FIONREAD, &available) != 0) available = 0;
      if (available <= 0) {
        char probe;
        const ssize_t n = ::recv(m_hSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
        if (n <= 0) {
          // The peer closed (or reset) the connection and every byte
          // before that has been read: no more read notifications.
          const int error = n == 0 ? 0 : errno;
          ArmRead(false);
          m_bPeerClosed = true;
          m_owner.OnClose(error);
          return G_SOURCE_CONTINUE;
        }
      }
    } else if (!m_bLastReadFilled) {
      // The last read emptied the socket; the next poll tells more.
      return G_SOURCE_CONTINUE;
    }
    // Until the handler reads, no further read notification is due.
    m_bReadArmed = false;
    m_bLastReadFilled = false;
    m_owner.OnReceive(0);
    if (g_source_is_destroyed(source) || m_pReadSource != source) return G_SOURCE_CONTINUE;
    if (!m_bReadArmed) {
      ArmRead(false);
      return G_SOURCE_CONTINUE;
    }
  }
  return G_SOURCE_CONTINUE;
}

CAsyncSocket::CAsyncSocket() : m_pImpl(std::make_unique<CImpl>(*this)) {}

CAsyncSocket::~CAsyncSocket() = default;

bool CAsyncSocket::Create() { return m_pImpl->Create(); }

bool CAsyncSocket::Connect(const std::string& host, int port) { return m_pImpl->Connect(host, port); }

int CAsyncSocket::Send(const void* data, int length) { return m_pImpl->Send(data, length); }

int CAsyncSocket::Receive(void* buffer, int length) { return m_pImpl->Receive(buffer, length); }

void CAsyncSocket::Close() { m_pImpl->Close(); }

bool CAsyncSocket::IsOpen() const { return m_pImpl->IsOpen(); }

int CAsyncSocket::GetLastError() const { return m_pImpl->LastError(); }

std::string CAsyncSocket::PeerAddressText() const { return m_pImpl->Peer(); }

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}

}  // namespace Platform
