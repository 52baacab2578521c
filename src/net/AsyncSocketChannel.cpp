// CAsyncSocketChannel: reads staged by the socket's notifications, waits that serve the thread's event loop.
#include "net/AsyncSocketChannel.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/AsyncSocket.h"
#include "platform/Clock.h"

namespace {

uint32_t Elapsed(uint32_t start) { return Platform::GetTickCount32() - start; }

// The longest a wait sleeps before it looks at its time again while the
// ticks come from a clock other than the system's (a test's, which may run
// faster than the real time the loop sleeps in). On the system clock a wait
// sleeps until its time-out or the first message: the loop wakes for every
// source it serves (our sockets, the host's windows and timers), so nothing
// needs a periodic wake-up, and an idle wait costs no CPU.
constexpr uint32_t kWaitSliceMs = 50;

uint32_t SleepLimit(uint32_t leftMs) {
  if (&Platform::Clock() == &Platform::SystemClock()) return leftMs;
  return std::min(kWaitSliceMs, leftMs);
}

}  // namespace

// The socket hands its notifications to the channel. Everything runs on the
// thread that dispatches the socket's message context, which is the thread
// that waits in Open and Read, so the staging area needs no lock.
class CAsyncSocketChannel::CSocket final : public Platform::CAsyncSocket {
 public:
  explicit CSocket(CAsyncSocketChannel& owner) : m_owner(owner) {}

 protected:
  void OnReceive(int nErrorCode) override {
    m_owner.OnReceive();
    CAsyncSocket::OnReceive(nErrorCode);
  }
  void OnConnect(int nErrorCode) override {
    m_owner.OnConnect(nErrorCode);
    CAsyncSocket::OnConnect(nErrorCode);
  }
  void OnClose(int nErrorCode) override {
    m_owner.OnClose();
    CAsyncSocket::OnClose(nErrorCode);
  }

 private:
  CAsyncSocketChannel& m_owner;
};

CAsyncSocketChannel::CAsyncSocketChannel() : m_pSocket(std::make_unique<CSocket>(*this)) {}

CAsyncSocketChannel::~CAsyncSocketChannel() { Close(); }

void CAsyncSocketChannel::OnReceive() {
  if (m_pReadInto != nullptr && m_nReadRoom > 0 && StagedBytes() == 0 && ReceiveDirectly()) return;
  if (StagedBytes() + kChunkBytes >= kStagingBytes) {
    // No room for a whole chunk: leave the bytes in the socket (its read
    // notifications stop until it is read again) until Read has handed out
    // the staged ones. Nothing is lost.
    m_bReceiveHeld = true;
    return;
  }
  if (m_nStagedFrom > 0 && m_nStagedFrom >= m_strStaged.size() / 2) {
    m_strStaged.erase(0, m_nStagedFrom);
    m_nStagedFrom = 0;
  }
  // Received straight into the staging area.
  const size_t before = m_strStaged.size();
  m_strStaged.resize(before + kChunkBytes);
  const int n = m_pSocket->Receive(m_strStaged.data() + before, static_cast<int>(kChunkBytes));
  m_strStaged.resize(before + (n > 0 ? static_cast<size_t>(n) : 0));
}

bool CAsyncSocketChannel::ReceiveDirectly() {
  // A Read is waiting and nothing staged comes before these bytes: they go
  // into its string without passing through the staging area.
  std::string& into = *m_pReadInto;
  const size_t before = into.size();
  const size_t want = std::min(m_nReadRoom, kChunkBytes);
  try {
    into.resize(before + want);
  } catch (const std::bad_alloc&) {
    return false;  // the staging area's room is made already
  }
  const int n = m_pSocket->Receive(into.data() + before, static_cast<int>(want));
  const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
  into.resize(before + got);
  m_nReadRoom -= got;
  return true;
}

void CAsyncSocketChannel::OnConnect(int nErrorCode) {
  // An error means refused or unreachable: there is no server to talk to.
  if (nErrorCode != 0) {
    m_bConnectFailed = true;
  } else {
    m_bConnected = true;
  }
}

void CAsyncSocketChannel::OnClose() { m_bPeerClosed = true; }

void CAsyncSocketChannel::ResumeReceiving() {
  if (m_bReceiveHeld && m_bOpen) {
    m_bReceiveHeld = false;
    OnReceive();
  }
}

void CAsyncSocketChannel::TakeStaged(std::string& into) {
  const size_t n = std::min(m_nReadRoom, StagedBytes());
  into.append(m_strStaged, m_nStagedFrom, n);
  m_nReadRoom -= n;
  m_nStagedFrom += n;
  if (m_nStagedFrom == m_strStaged.size()) {
    m_strStaged.clear();
    m_nStagedFrom = 0;
  }
  ResumeReceiving();
}

bool CAsyncSocketChannel::Open(const std::string& host, int port, uint32_t timeoutMs) {
  Close();
  const uint32_t start = Platform::GetTickCount32();
  m_pSocket->Create();
  if (!m_pSocket->Connect(host, port)) m_bConnectFailed = true;
  bool bConnected = false;
  if (Elapsed(start) < timeoutMs) {
    for (;;) {
      if (m_bConnectFailed || Cancelled()) break;
      if (m_bConnected) {
        bConnected = true;
        break;
      }
      const bool dispatched = Platform::DispatchPendingMessages();
      uint32_t elapsed = Elapsed(start);
      if (elapsed >= timeoutMs) break;
      if (!dispatched) {
        // Nothing to do: sleep in the message context until something comes.
        Platform::WaitForMessages(SleepLimit(timeoutMs - elapsed));
        elapsed = Elapsed(start);
        if (elapsed >= timeoutMs) break;
      }
    }
  }
  if (!bConnected) {
    // A connection that completes later must not come to life unasked.
    m_pSocket->Close();
    return false;
  }
  m_bOpen = true;
  return true;
}

bool CAsyncSocketChannel::Send(std::string_view data, uint32_t, bool) {
  if (!m_bOpen) return false;
  if (data.empty()) return true;
  const int n = m_pSocket->Send(data.data(), static_cast<int>(data.size()));
  return n >= 0 && static_cast<size_t>(n) == data.size();
}

ChannelStatus CAsyncSocketChannel::Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) {
  const uint32_t start = Platform::GetTickCount32();
  const size_t before = into.size();
  // While this read waits, the socket's notifications receive into 'into'
  // (a read made from a handler during the wait has its own, and gives
  // this one back when it returns).
  std::string* const pOuterInto = m_pReadInto;
  const size_t nOuterRoom = m_nReadRoom;
  m_pReadInto = &into;
  m_nReadRoom = maxBytes == 0 ? SIZE_MAX : maxBytes;
  struct CRestore {
    CAsyncSocketChannel& self;
    std::string* pInto;
    size_t nRoom;
    ~CRestore() {
      self.m_pReadInto = pInto;
      self.m_nReadRoom = nRoom;
    }
  } restore{*this, pOuterInto, nOuterRoom};
  for (;;) {
    if (!m_bOpen || Cancelled()) return ChannelStatus::kFailed;
    // The staged bytes first; reading on after them fills 'into' directly.
    if (StagedBytes() > 0) TakeStaged(into);
    if (into.size() > before) return ChannelStatus::kData;
    if (m_bPeerClosed) return ChannelStatus::kClosed;  // nothing more will come
    const bool dispatched = Platform::DispatchPendingMessages();
    if (into.size() > before || StagedBytes() > 0 || m_bPeerClosed || !m_bOpen || Cancelled()) continue;
    const uint32_t elapsed = Elapsed(start);
    if (elapsed >= timeoutMs) return ChannelStatus::kTimedOut;
    if (!dispatched) Platform::WaitForMessages(SleepLimit(timeoutMs - elapsed));
  }
}

void CAsyncSocketChannel::Close() {
  m_pSocket->Close();
  m_bOpen = false;
  m_bConnected = false;
  m_bConnectFailed = false;
  m_bPeerClosed = false;
  m_bReceiveHeld = false;
  m_strStaged.clear();
  m_nStagedFrom = 0;
}

std::string CAsyncSocketChannel::PeerAddressText() const { return m_pSocket->PeerAddressText(); }

int CAsyncSocketChannel::LastError() const { return m_pSocket->GetLastError(); }

std::unique_ptr<IChannel> CAsyncSocketConnector::Connect(const std::string& host, int port, uint32_t timeoutMs) {
  auto channel = std::make_unique<CAsyncSocketChannel>();
  channel->SetCancel(m_pCancel);
  if (!channel->Open(host, port, timeoutMs)) return nullptr;
  return channel;
}
