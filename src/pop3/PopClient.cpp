// CPopClient's connection, state and reply reading; the commands are in
// PopCommands.cpp.
#include "pop3/PopClient.h"

#include <cstdint>
#include <limits>

#include "platform/LifecycleTrace.h"
#include "pop3/PopReplyFramer.h"

namespace {

// What one read may hand over: far more than a reply line, so a long
// message arrives in few pieces.
constexpr size_t kReadBytes = 128 * 1024;
// What one read of a reply may take, straight into the reply: as much as
// the socket holds, so that a large message needs few waits.
constexpr size_t kReplyReadBytes = 4 * 1024 * 1024;
// A server that talks unasked without pause must not hold a command back
// for ever: after this much, its bytes are taken as they come. Only the
// bytes count; a trickle slow enough to leave a read empty ends the
// discarding anyway.
constexpr size_t kMaxUnaskedBytes = 1024 * 1024;
constexpr uint32_t kNoUnaskedTimeLimit = std::numeric_limits<uint32_t>::max();

}  // namespace

CPopClient::CPopClient() { Platform::TraceLifecycle("construct CPopClient"); }

CPopClient::~CPopClient() {
  Platform::TraceLifecycle("destroy CPopClient");
  // Without QUIT: the server keeps the messages marked for deletion.
  m_dialogue.Close();
}

void CPopClient::SetConnector(IChannelConnector* connector) { m_pConnector = connector; }

void CPopClient::SetState(PopState eState) {
  m_eState = eState;
  if (eState != PopState::kDisconnected && eState != PopState::kFailed) return;
  // Only the connection ends here: the channel itself lives until the next
  // Login or the client's end, so one that a connector handed in outlives
  // every dialogue step on it.
  if (IChannel* pChannel = m_dialogue.Channel()) pChannel->Close();
}

bool CPopClient::IsConnected() const {
  return m_eState == PopState::kAuthorization || m_eState == PopState::kTransaction;
}

bool CPopClient::ReadReply(CPopReplyReader& reader, CTransferProgress* pProgress, IPopMessageSink* pSink) {
  // Besides the silence, the whole reply has its time: a server that drips
  // a byte now and then, never quite silent, must not hold the command for
  // ever. It grows with what arrived, so a real transfer is never cut.
  CPopReplyFramer framer(reader, pProgress, pSink);
  m_eLastRead = m_dialogue.ReadReply(framer, {kReplyTimeoutMs, kReplyTimeoutMs, kReplyDeadlineBytesPerSecond},
                                     kReplyReadBytes);
  return m_eLastRead == ReplyRead::kComplete;
}

void CPopClient::DiscardUnasked() {
  // A server that will not stop is not waited out: past the limits the
  // command goes out all the same.
  m_dialogue.DiscardUnasked(kReadBytes, kMaxUnaskedBytes, kNoUnaskedTimeLimit);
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

bool CPopClient::Ask(std::string_view line, CPopReplyReader& reader, CTransferProgress* pProgress,
                     IPopMessageSink* pSink) {
  if (!IsConnected()) return false;
  DiscardUnasked();
  if (!m_dialogue.Send(line, kReplyTimeoutMs) || !ReadReply(reader, pProgress, pSink)) {
    SetState(PopState::kFailed);
    return false;
  }
  return true;
}

bool CPopClient::Command(std::string_view line, PopReplyKind eKind, std::string& reply) {
  reply.clear();
  CPopReplyReader reader(eKind);
  if (!Ask(line, reader, nullptr, nullptr) || reader.Status() != PopReplyStatus::kComplete) return false;
  reply = reader.TakeText();
  return true;
}
