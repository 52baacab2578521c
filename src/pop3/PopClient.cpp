// CPopClient's connection, state and reply reading; the commands are in
// PopCommands.cpp.
#include "pop3/PopClient.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/LifecycleTrace.h"
#include "ui/TransferProgress.h"

namespace {

// What one read may hand over: far more than a reply line, so a long
// message arrives in few pieces.
constexpr size_t kReadBytes = 128 * 1024;
// What one read of a reply may take, straight into the reply: as much as
// the socket holds, so that a large message needs few waits.
constexpr size_t kReplyReadBytes = 4 * 1024 * 1024;
// A server that talks unasked without pause must not hold a command back
// for ever: after this much, its bytes are taken as they come.
constexpr size_t kMaxUnaskedBytes = 1024 * 1024;

constinit PopLoginObserver g_loginObserver = nullptr;

}  // namespace

void CPopClient::SetLoginObserver(PopLoginObserver observer) { g_loginObserver = observer; }

PopLoginOutcome CPopClient::Login(const std::string& host, int nPort, const std::string& user,
                                  const std::string& password) {
  PopLoginOutcome outcome = LogIn(host, nPort, user, password);
  if (m_pWindow != nullptr && g_loginObserver != nullptr) g_loginObserver(*m_pWindow, outcome);
  return outcome;
}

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

bool CPopClient::ReadReply(CPopReplyReader& reader, CTransferProgress* pProgress, IPopMessageSink* pSink) {
  bool bBegun = false;
  // Besides the silence, the whole reply has its time: a server that drips
  // a byte now and then, never quite silent, must not hold the command for
  // ever. It grows with what arrived, so a real transfer is never cut.
  const uint32_t start = Platform::GetTickCount32();
  uint64_t received = 0;
  for (;;) {
    const uint64_t allowedMs = kReplyTimeoutMs + received / kReplyDeadlineBytesPerSecond * 1000;
    const uint32_t elapsedMs = Platform::GetTickCount32() - start;
    if (elapsedMs >= allowedMs) return false;
    // The time-out measures silence: every arrival starts it again.
    const uint32_t waitMs = static_cast<uint32_t>(std::min<uint64_t>(kReplyTimeoutMs, allowedMs - elapsedMs));
    // Received into the reply itself; no room means memory ran out, and
    // the reply is not taken.
    const size_t room = reader.MakeRoom(kReplyReadBytes);
    if (room == 0) return false;
    const size_t before = reader.Text().size();
    if (m_pChannel->Read(reader.Buffer(), room, waitMs) != ChannelStatus::kData) return false;
    received += reader.Text().size() - before;
    const PopReplyStatus status = reader.Received();
    if (status != PopReplyStatus::kNegative && reader.StatusLineBytes() != 0) {
      // Counting only watches what was read: the reads stay the same.
      if (!bBegun) {
        bBegun = true;
        if (pProgress != nullptr) pProgress->SetTotal(reader.AnnouncedOctets());
        if (pSink != nullptr) {
          pSink->Begin(std::string_view(reader.Text()).substr(0, reader.StatusLineBytes() - 2),
                       reader.AnnouncedOctets());
        }
      }
      if (pProgress != nullptr) pProgress->Advance(static_cast<int64_t>(reader.WireBytes() - reader.StatusLineBytes()));
      const std::string_view bytes = reader.TakeMessageBytes();
      if (pSink != nullptr && !bytes.empty()) pSink->Data(bytes);
    }
    // Past its cap the reply is not taken: the dialogue is out of step.
    if (status != PopReplyStatus::kNeedMore) return status != PopReplyStatus::kTooLong;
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

bool CPopClient::Ask(const std::string& line, CPopReplyReader& reader, CTransferProgress* pProgress,
                     IPopMessageSink* pSink) {
  if (!IsConnected()) return false;
  DiscardUnasked();
  if (!m_pChannel->Send(line, kReplyTimeoutMs) || !ReadReply(reader, pProgress, pSink)) {
    SetState(PopState::kFailed);
    return false;
  }
  return true;
}

bool CPopClient::Command(const std::string& line, PopReplyKind eKind, std::string& reply) {
  reply.clear();
  CPopReplyReader reader(eKind);
  if (!Ask(line, reader, nullptr, nullptr) || reader.Status() != PopReplyStatus::kComplete) return false;
  reply = reader.TakeText();
  return true;
}
