#include "pop3/PopClient.h"

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"
#include "common/Cp932.h"
#include "platform/LifecycleTrace.h"

namespace {

// True when 'pos' starts a character: the lead-range bytes just before it
// (back to the last byte that can only end a character) pair up as
// double-byte characters only if there is an even number of them.
bool AtCharacterBoundary(std::string_view text, size_t pos) {
  // A byte that cannot be a trail byte (CR, LF, "." ...) always starts a
  // character: a lead byte before it stands alone. Without this, 8-bit mail
  // whose last line ends in such a byte (UTF-8 text often does) would hide
  // the terminating line.
  if (!Common::IsCp932TrailByte(static_cast<unsigned char>(text[pos]))) return true;
  size_t run = 0;
  while (run < pos && Common::IsCp932LeadByte(static_cast<unsigned char>(text[pos - run - 1]))) ++run;
  return run % 2 == 0;
}

// Finds a terminator in a growing reply with the result of a code-page-932
// aware search from the reply's start, but looking at each byte about once:
// after a miss only the last few bytes, where a match could still be
// completed by the next chunk, are searched again.
class CTerminatorScan {
 public:
  explicit CTerminatorScan(std::string_view terminator) : m_terminator(terminator) {}

  // The offset of the terminator, or npos.
  size_t Find(std::string_view text) {
    if (m_terminator.empty()) return std::string_view::npos;
    const size_t need = m_terminator.size();
    while (m_nPos + need <= text.size()) {
      const void* hit = memmem(text.data() + m_nPos, text.size() - m_nPos, m_terminator.data(), need);
      if (hit == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
      if (AtCharacterBoundary(text, at)) return at;
      m_nPos = at + 1;  // the trail byte of a double-byte character
    }
    if (text.size() + 1 > need) m_nPos = std::max(m_nPos, text.size() + 1 - need);
    return std::string_view::npos;
  }

 private:
  std::string_view m_terminator;
  size_t m_nPos = 0;
};

uint32_t Elapsed(uint32_t start) { return Platform::GetTickCount32() - start; }

}  // namespace

CPopClient::CPopClient()
    : m_bDataArrived(0),
      m_bConnected(0),
      m_bClosed(0),
      m_nBuffered(0),
      m_bConnectFailed(0),
      m_bPeerClosed(0),
      m_bReceiveHeld(0),
      m_nReplyEnd(0) {
  Platform::TraceLifecycle("construct CPopClient");
}

CPopClient::~CPopClient() {
  Platform::TraceLifecycle("destroy CPopClient");
  Close();
}

void CPopClient::OnReceive(int nErrorCode) {
  m_bDataArrived = 1;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nBuffered + kChunkBytes >= kStagingBytes) {
      // No room for a whole chunk: leave the bytes in the socket until the
      // wait has taken the staged ones. Nothing is lost.
      m_bReceiveHeld = 1;
      return;
    }
  }
  char chunk[kChunkBytes];
  const int n = Receive(chunk, kChunkBytes);
  if (n > 0) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::memcpy(m_buffer + m_nBuffered, chunk, static_cast<size_t>(n));
    m_nBuffered += n;
  }
  CAsyncSocket::OnReceive(nErrorCode);
}

void CPopClient::ResumeReceiving() {
  if (m_bReceiveHeld && m_hSocket != Platform::kInvalidSocket) {
    m_bReceiveHeld = 0;
    OnReceive(0);
  }
}

void CPopClient::OnConnect(int nErrorCode) {
  if (nErrorCode != 0) {
    // Refused or unreachable: there is no server to greet us.
    m_bConnectFailed = 1;
    CAsyncSocket::OnConnect(nErrorCode);
    return;
  }
  // The server's greeting line; its text is not used.
  std::string greeting;
  WaitReply(greeting, "\r\n", kReplyTimeoutMs);
  m_bConnected = 1;
  CAsyncSocket::OnConnect(nErrorCode);
}

void CPopClient::OnClose(int nErrorCode) {
  m_bPeerClosed = 1;
  CAsyncSocket::OnClose(nErrorCode);
}

int CPopClient::WaitConnected(uint32_t nTimeoutMs) {
  const uint32_t start = Platform::GetTickCount32();
  if (Elapsed(start) >= nTimeoutMs) return 0;
  for (;;) {
    if (m_bClosed || m_bConnectFailed) return 0;
    if (m_bConnected) return 1;
    const bool dispatched = Platform::DispatchPendingMessages();
    uint32_t elapsed = Elapsed(start);
    if (elapsed >= nTimeoutMs) return 0;
    if (!dispatched) {
      // Nothing to do: sleep in the message context until something comes.
      Platform::WaitForMessages(std::min<uint32_t>(50, nTimeoutMs - elapsed));
      elapsed = Elapsed(start);
      if (elapsed >= nTimeoutMs) return 0;
    }
  }
}

int CPopClient::WaitReply(std::string& reply, const char* terminator, uint32_t nTimeoutMs,
                          bool bNegativeEndsAtFirstLine) {
  uint32_t start = Platform::GetTickCount32();
  reply.clear();
  m_nReplyEnd = 0;
  m_bDataArrived = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nBuffered = 0;  // bytes staged before this wait belong to no reply
  }
  ResumeReceiving();
  CTerminatorScan scan(terminator != nullptr ? std::string_view(terminator) : std::string_view());
  CTerminatorScan firstLine("\r\n");
  bool bFirstLineSeen = !bNegativeEndsAtFirstLine;
  if (Elapsed(start) >= nTimeoutMs) return 0;
  for (;;) {
    if (m_bClosed) return 0;
    if (m_bDataArrived) {
      const uint32_t arrival = Platform::GetTickCount32();
      {
        std::lock_guard<std::mutex> lock(m_lock);
        reply.append(m_buffer, static_cast<size_t>(m_nBuffered));
        m_nBuffered = 0;
      }
      const size_t at = scan.Find(reply);
      if (at != std::string::npos) {
        m_nReplyEnd = at + std::strlen(terminator);
        return 1;
      }
      if (!bFirstLineSeen && firstLine.Find(reply) != std::string::npos) {
        bFirstLineSeen = true;
        if (!IsPositiveReply(reply)) return 0;
      }
      start = arrival;  // the time-out measures silence since the last arrival
      m_bDataArrived = 0;
      ResumeReceiving();
      continue;
    }
    if (m_bPeerClosed) return 0;  // nothing more will come
    const bool dispatched = Platform::DispatchPendingMessages();
    const uint32_t elapsed = Elapsed(start);
    if (elapsed >= nTimeoutMs) return 0;
    if (!dispatched) Platform::WaitForMessages(std::min<uint32_t>(50, nTimeoutMs - elapsed));
  }
}
