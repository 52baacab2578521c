// CPopClient's connection, state and reply reading; the commands are in
// PopCommands.cpp.
#include "pop3/PopClient.h"

#include "platform/LifecycleTrace.h"
#include "ui/ReportStatus.h"

namespace {

// What one read may hand over: far more than a reply line, so a long
// message arrives in few pieces.
constexpr size_t kReadBytes = 128 * 1024;
// A server that talks unasked without pause must not hold a command back
// for ever: after this much, its bytes are taken as they come.
constexpr size_t kMaxUnaskedBytes = 1024 * 1024;

}  // namespace

CPopClient::CPopClient() { Platform::TraceLifecycle("construct CPopClient"); }

CPopClient::CPopClient(CDlgMsg& window) : m_pWindow(&window) { Platform::TraceLifecycle("construct CPopClient"); }

CPopClient::~CPopClient() {
  Platform::TraceLifecycle("destroy CPopClient");
  // Without QUIT: the server keeps the messages marked for deletion.
  if (m_pChannel) m_pChannel->Close();
}

void CPopClient::SetConnector(IChannelConnector* connector) { m_pConnector = connector; }

void CPopClient::SetState(PopState eState) {
  m_eState = eState;
  if ((eState == PopState::kDisconnected || eState == PopState::kFailed) && m_pChannel) m_pChannel->Close();
}

bool CPopClient::IsConnected() const {
  return m_eState == PopState::kAuthorization || m_eState == PopState::kTransaction;
}

void CPopClient::Report(const char* message) {
  if (m_pWindow != nullptr) ReportStatusText(*m_pWindow, message);
}

bool CPopClient::ReadReply(CPopReplyReader& reader) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    // The time-out measures silence: every arrival starts it again.
    if (m_pChannel->Read(chunk, kReadBytes, kReplyTimeoutMs) != ChannelStatus::kData) return false;
    if (reader.Feed(chunk) != PopReplyStatus::kNeedMore) return true;
  }
}

void CPopClient::DiscardUnasked() {
  std::string stale;
  size_t total = 0;
  while (total < kMaxUnaskedBytes) {
    stale.clear();
    if (m_pChannel->Read(stale, kReadBytes, 0) != ChannelStatus::kData) return;
    total += stale.size();
  }
}

int CPopClient::WaitReply(std::string& reply, PopReplyKind eKind) {
  reply.clear();
  if (!IsConnected()) return 0;
  CPopReplyReader reader(eKind);
  const bool bEnded = ReadReply(reader);
  reply = reader.TakeText();
  if (!bEnded) {
    SetState(PopState::kFailed);
    return 0;
  }
  return reader.Status() == PopReplyStatus::kComplete ? 1 : 0;
}

bool CPopClient::Command(const std::string& line, PopReplyKind eKind, std::string& reply) {
  reply.clear();
  if (!IsConnected()) return false;
  DiscardUnasked();
  if (!m_pChannel->Send(line, kReplyTimeoutMs)) {
    SetState(PopState::kFailed);
    return false;
  }
  if (WaitReply(reply, eKind) != 1) {
    reply.clear();
    return false;
  }
  return true;
}
