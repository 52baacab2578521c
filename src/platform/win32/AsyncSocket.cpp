// Win32 CAsyncSocket: WSAAsyncSelect to a hidden message-only window, one message number per socket.
#include "platform/AsyncSocket.h"

#include <vector>

#include "platform/HostAddress.h"
#include "platform/win32/SocketApi.h"

namespace Platform {

namespace {

// Every socket a CAsyncSocket opens reports under a message number of its
// own (and its handle in wParam), so that notifications still queued for an
// earlier socket, whose handle value Winsock may hand out again, are told
// apart and dropped.
constexpr UINT kFirstMessage = WM_APP + 1;
constexpr UINT kLastMessage = 0xBFFF;
// Not a Winsock event bit: "look again whether the close can be reported".
constexpr long kCloseCheck = 0x40000000;

constexpr long kEvents = FD_CONNECT | FD_READ | FD_CLOSE;

}  // namespace

// The socket and the hidden message-only window that receives its
// notifications on the thread that connected it. The owner's handlers are
// called from the window's procedure, so they run while that thread
// dispatches its messages.
class CAsyncSocket::CImpl {
 public:
  explicit CImpl(CAsyncSocket& owner) : m_owner(owner) {}
  ~CImpl() { Close(); }

  bool Create() { return OpenSocketFor(AF_INET); }
  bool Connect(const std::string& host, int port);
  int Send(const void* data, int length);
  int Receive(void* buffer, int length);
  void Close();

  bool IsOpen() const { return m_hSocket != INVALID_SOCKET; }
  int LastError() const { return m_nLastError; }
  const std::string& Peer() const { return m_strPeer; }

 private:
  bool OpenSocketFor(int family);
  void CloseSocket();
  // Connects to the next address; false when none is left (m_nLastError
  // holds the error of the last one).
  bool TryNextAddress();
  // The window of the calling thread that the notifications go to.
  bool EnsureNotifyWindow();
  void DestroyNotifyWindow();
  // Asks for a close check once the bytes before the close have been read.
  void PostCloseCheck();
  void HandleEvent(long event, int error);
  void HandleConnect(int error);
  void HandleRead();
  void HandleClose();
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  CAsyncSocket& m_owner;
  SOCKET m_hSocket = INVALID_SOCKET;
  HWND m_hWnd = nullptr;
  UINT m_nMessage = kLastMessage;
  std::vector<ResolvedAddress> m_addresses;
  size_t m_nNextAddress = 0;
  int m_nFamily = 0;
  bool m_bConnectIssued = false;
  bool m_bConnected = false;
  // Winsock reported the close; it is passed on once nothing is left to read.
  bool m_bCloseSeen = false;
  int m_nCloseError = 0;
  bool m_bCloseCheckPosted = false;
  bool m_bPeerClosed = false;
  int m_nLastError = 0;
  std::string m_strPeer;
};

bool CAsyncSocket::CImpl::EnsureNotifyWindow() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd) &&
      ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) {
    return true;
  }
  DestroyNotifyWindow();
  // A system class, subclassed here: a class of the library's own would stay
  // registered, pointing into freed code, after the host unloads the DLL.
  for (const wchar_t* windowClass : {L"Message", L"STATIC"}) {
    m_hWnd = ::CreateWindowExW(0, windowClass, L"tarvex socket", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_hWnd != nullptr) break;
  }
  if (m_hWnd == nullptr) {
    m_nLastError = static_cast<int>(::GetLastError());
    return false;
  }
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CImpl::WindowProc));
  return true;
}

void CAsyncSocket::CImpl::DestroyNotifyWindow() {
  if (m_hWnd == nullptr) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  // Only the thread that made it can destroy it; on another thread it is
  // left to the end of its own (it no longer reaches this object).
  if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

bool CAsyncSocket::CImpl::OpenSocketFor(int family) {
  CloseSocket();
  const SOCKET s = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    m_nLastError = ::WSAGetLastError();
    return false;
  }
  // A child process the host starts must not keep the connection open.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  const BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  m_hSocket = s;
  m_nFamily = family;
  m_nMessage = m_nMessage >= kLastMessage ? kFirstMessage : m_nMessage + 1;
  m_bConnectIssued = false;
  m_bConnected = false;
  m_bCloseSeen = false;
  m_nCloseError = 0;
  m_bCloseCheckPosted = false;
  m_bPeerClosed = false;
  return true;
}

void CAsyncSocket::CImpl::CloseSocket() {
  if (m_hSocket == INVALID_SOCKET) return;
  // closesocket cancels the notifications; those already queued carry an
  // old message number and are dropped by the window.
  ::closesocket(m_hSocket);
  m_hSocket = INVALID_SOCKET;
}

bool CAsyncSocket::CImpl::Connect(const std::string& host, int port) {
  if (port < 1 || port > 65535) {
    m_nLastError = WSAEINVAL;
    return false;
  }
  if (!EnsureNotifyWindow()) return false;
  m_addresses = ResolveHost(host, static_cast<uint16_t>(port));
  m_nNextAddress = 0;
  if (m_addresses.empty()) {
    m_nLastError = WSAHOST_NOT_FOUND;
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
    if (m_hSocket == INVALID_SOCKET || m_bConnectIssued || m_nFamily != family) {
      if (!OpenSocketFor(family)) continue;
    }
    if (::WSAAsyncSelect(m_hSocket, m_hWnd, m_nMessage, kEvents) != 0) {
      m_nLastError = ::WSAGetLastError();
      CloseSocket();
      continue;
    }
    m_bConnectIssued = true;
    if (::connect(m_hSocket, SocketAddress(address), SocketAddressLength(address)) == 0) {
      // Connected at once: the outcome still arrives as a notification.
      ::PostMessageW(m_hWnd, m_nMessage, static_cast<WPARAM>(m_hSocket), WSAMAKESELECTREPLY(FD_CONNECT, 0));
      return true;
    }
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return true;
    m_nLastError = error;
  }
  return false;
}

void CAsyncSocket::CImpl::Close() {
  CloseSocket();
  // The window goes too: a host may unload the DLL once it has
  // disconnected, and no window may be left pointing into its code.
  DestroyNotifyWindow();
  m_bConnectIssued = false;
  m_bConnected = false;
  m_bCloseSeen = false;
  m_bCloseCheckPosted = false;
  m_bPeerClosed = false;
}

int CAsyncSocket::CImpl::Send(const void* data, int length) {
  if (m_hSocket == INVALID_SOCKET || length < 0) {
    m_nLastError = WSAENOTCONN;
    return -1;
  }
  const char* bytes = static_cast<const char*>(data);
  int sent = 0;
  int waits = 0;
  while (sent < length) {
    const int n = ::send(m_hSocket, bytes + sent, length - sent, 0);
    if (n > 0) {
      sent += n;
      continue;
    }
    const int error = n == SOCKET_ERROR ? ::WSAGetLastError() : WSAECONNABORTED;
    if ((error == WSAEWOULDBLOCK || error == WSAENOBUFS) && waits < 100) {
      // The socket's buffer is full: wait up to 10 s in all for room.
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(m_hSocket, &writable);
      timeval slice{0, 100 * 1000};
      ::select(0, nullptr, &writable, nullptr, &slice);
      ++waits;
      continue;
    }
    m_nLastError = error;
    return sent > 0 ? sent : -1;
  }
  return sent;
}

int CAsyncSocket::CImpl::Receive(void* buffer, int length) {
  if (m_hSocket == INVALID_SOCKET || length < 0) {
    m_nLastError = WSAENOTCONN;
    return -1;
  }
  // recv itself re-enables the read notification (Winsock posts the next
  // one when bytes are left or arrive later).
  const int n = ::recv(m_hSocket, static_cast<char*>(buffer), length, 0);
  if (n == SOCKET_ERROR) m_nLastError = ::WSAGetLastError();
  if (m_bCloseSeen) PostCloseCheck();
  return n == SOCKET_ERROR ? -1 : n;
}

void CAsyncSocket::CImpl::PostCloseCheck() {
  if (m_bPeerClosed || m_bCloseCheckPosted || m_hWnd == nullptr) return;
  m_bCloseCheckPosted = ::PostMessageW(m_hWnd, m_nMessage, static_cast<WPARAM>(m_hSocket),
                                       WSAMAKESELECTREPLY(kCloseCheck, m_nCloseError)) != FALSE;
}

LRESULT CALLBACK CAsyncSocket::CImpl::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CImpl*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (self != nullptr && message >= kFirstMessage && message <= kLastMessage) {
    // A notification of an earlier socket of this object is dropped.
    if (message == self->m_nMessage && self->m_hSocket != INVALID_SOCKET &&
        static_cast<SOCKET>(wParam) == self->m_hSocket) {
      // The handlers may close or even delete the socket: nothing of 'self'
      // is used after this call.
      self->HandleEvent(WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
    }
    return 0;
  }
  return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

void CAsyncSocket::CImpl::HandleEvent(long event, int error) {
  switch (event) {
    case FD_CONNECT:
      HandleConnect(error);
      break;
    case FD_READ:
      HandleRead();
      break;
    case FD_CLOSE:
      m_bCloseSeen = true;
      m_nCloseError = error;
      HandleClose();
      break;
    case kCloseCheck:
      m_bCloseCheckPosted = false;
      HandleClose();
      break;
    default:
      break;
  }
}

void CAsyncSocket::CImpl::HandleConnect(int error) {
  if (m_bConnected || !m_bConnectIssued) return;
  if (error != 0) {
    m_nLastError = error;
    if (TryNextAddress()) return;
    m_owner.OnConnect(m_nLastError);
    return;
  }
  m_bConnected = true;
  m_owner.OnConnect(0);
}

void CAsyncSocket::CImpl::HandleRead() {
  if (!m_bConnected || m_bPeerClosed) return;
  // A notification whose bytes an earlier Receive already took: nothing to
  // report (that Receive has re-enabled the notification).
  u_long available = 0;
  if (::ioctlsocket(m_hSocket, FIONREAD, &available) != 0 || available == 0) return;
  // Until the handler reads, Winsock posts no further read notification.
  m_owner.OnReceive(0);
}

void CAsyncSocket::CImpl::HandleClose() {
  if (!m_bConnected || m_bPeerClosed) return;
  // The close is reported only after every byte before it has been read;
  // the read notifications for those bytes are still due.
  u_long available = 0;
  if (::ioctlsocket(m_hSocket, FIONREAD, &available) == 0 && available > 0) return;
  m_bPeerClosed = true;
  m_owner.OnClose(m_nCloseError);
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
