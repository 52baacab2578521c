// CTlsChannel: the greeting, records pumped through the inner channel, StartTls and CTlsConnector over it.
#include "net/TlsChannel.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"

using Platform::TlsFailure;
using Platform::TlsStep;

namespace {

uint32_t Elapsed(uint32_t start) { return Platform::GetTickCount32() - start; }

// Stops at 0 instead of wrapping: 5200 ms into a limit of 5000 would otherwise leave a huge
// unsigned wait.
uint32_t Remaining(uint32_t start, uint32_t timeoutMs) {
  const uint32_t elapsed = Elapsed(start);
  return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

}  // namespace

CTlsChannel::CTlsChannel(std::unique_ptr<IChannel> pInner, std::unique_ptr<Platform::ITlsSession> pSession)
    : m_pInner(std::move(pInner)), m_pSession(std::move(pSession)) {}

CTlsChannel::~CTlsChannel() { Close(); }

void CTlsChannel::Fail(TlsFailure eFailure) {
  // The first cause is kept, so a failure that follows from it cannot replace the reason callers
  // see.
  if (m_eFailure == TlsFailure::kNone) m_eFailure = eFailure;
  if (m_pInner) m_pInner->Close();
}

bool CTlsChannel::Flush(uint32_t timeoutMs, bool bMore) {
  m_pSession->TakeOutgoing(m_strOutgoing);
  // Even with no records to send, the empty Send makes the inner channel write what earlier calls
  // with bMore left waiting there.
  if (m_strOutgoing.empty()) return bMore || m_pInner->Send({}, timeoutMs, false);
  const bool bSent = m_pInner->Send(m_strOutgoing, timeoutMs, bMore);
  m_strOutgoing.clear();
  return bSent;
}

ChannelStatus CTlsChannel::ReadCipher(uint32_t timeoutMs) {
  std::string& buffer = m_pSession->IncomingBuffer();
  const size_t before = buffer.size();
  const ChannelStatus status = m_pInner->Read(buffer, m_nCipherAsk, timeoutMs);
  if (status == ChannelStatus::kData) {
    // The buffer may already hold bytes, so only the growth counts. A read that brought 4 KiB asks
    // for 20 KiB next, 100 KiB for 200 KiB, and 200 KiB for the cap of 256 KiB.
    m_nCipherAsk = std::clamp(2 * (buffer.size() - before), kMinCipherReadBytes, kCipherReadBytes);
  }
  return status;
}

bool CTlsChannel::Handshake(uint32_t timeoutMs) {
  const uint32_t start = Platform::GetTickCount32();
  for (;;) {
    const TlsStep step = m_pSession->Handshake();
    // Output is flushed before the step is judged, because the session may have bytes for the peer
    // even when it is done or has failed. Every turn draws on the same time limit.
    if (!Flush(Remaining(start, timeoutMs), false)) {
      Fail(TlsFailure::kClosed);
      return false;
    }
    if (step == TlsStep::kDone) {
      m_bReady = true;
      return true;
    }
    if (step != TlsStep::kWantRead) {
      Fail(m_pSession->Failure());
      return false;
    }
    const uint32_t left = Remaining(start, timeoutMs);
    if (left == 0) {
      Fail(TlsFailure::kTimedOut);
      return false;
    }
    switch (ReadCipher(left)) {
      case ChannelStatus::kData:
        break;
      case ChannelStatus::kTimedOut:
        Fail(TlsFailure::kTimedOut);
        return false;
      case ChannelStatus::kClosed:
      case ChannelStatus::kFailed:
        Fail(TlsFailure::kClosed);
        return false;
    }
  }
}

bool CTlsChannel::Send(std::string_view data, uint32_t timeoutMs, bool bMore) {
  if (!m_bReady || !IsOpen()) return false;
  if (bMore) {
    // True here can mean held, not sent. Two calls of 10000 bytes hold the first; the second
    // reaches 20000, past kRecordBytes, and all of it goes to the session.
    m_strHeldPlain.append(data);
    if (m_strHeldPlain.size() < kRecordBytes) return true;
    data = m_strHeldPlain;
  } else if (!m_strHeldPlain.empty()) {
    m_strHeldPlain.append(data);
    data = m_strHeldPlain;
  }
  // 'data' may be a view into m_strHeldPlain, so that string must not be cleared until the session
  // has taken the bytes.
  const bool bWritten = m_pSession->WritePlain(data);
  m_strHeldPlain.clear();
  if (!bWritten) {
    Fail(TlsFailure::kBroken);
    return false;
  }
  return Flush(timeoutMs, bMore);
}

ChannelStatus CTlsChannel::Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) {
  if (!m_bReady || m_pInner == nullptr) return ChannelStatus::kFailed;
  const uint32_t start = Platform::GetTickCount32();
  for (;;) {
    // Decrypted data is asked for before the inner channel is read, so neither a spent time limit
    // nor the peer's close hides bytes that are ready.
    const TlsStep step = m_pSession->ReadPlain(into, maxBytes);
    // Reading may have produced an answer of the protocol's own (a key
    // update); it goes out now.
    m_pSession->TakeOutgoing(m_strOutgoing);
    if (!m_strOutgoing.empty() && m_pInner->IsOpen()) {
      // The extra second gives the answer time to leave even when the caller reads with a zero
      // limit, so such a call can take longer than its limit.
      m_pInner->Send(m_strOutgoing, Remaining(start, timeoutMs) + 1000, false);
      m_strOutgoing.clear();
    }
    if (step == TlsStep::kDone) return ChannelStatus::kData;
    if (step == TlsStep::kClosed) return ChannelStatus::kClosed;
    if (step == TlsStep::kFailed) {
      Fail(m_pSession->Failure());
      return ChannelStatus::kFailed;
    }
    // This comes after ReadPlain and before the IsOpen check, so an orderly close by the peer is
    // reported as kClosed, not kFailed.
    if (m_bInnerClosed) return ChannelStatus::kClosed;
    if (!m_pInner->IsOpen()) return ChannelStatus::kFailed;
    // The records arrive straight in the session's buffer and are decrypted
    // from there into 'into' on the next turn.
    switch (ReadCipher(Remaining(start, timeoutMs))) {
      case ChannelStatus::kData:
        break;
      case ChannelStatus::kTimedOut:
        return ChannelStatus::kTimedOut;
      case ChannelStatus::kClosed:
        // The loop turns once more instead of returning, so ReadPlain can still hand out what the
        // session holds; the check above then ends the read.
        m_bInnerClosed = true;
        break;
      case ChannelStatus::kFailed:
        return ChannelStatus::kFailed;
    }
  }
}

void CTlsChannel::Close() {
  if (m_pInner == nullptr) return;
  // The closing message is sent only after a finished greeting and while the inner channel still
  // takes bytes. Plaintext held back by 'bMore' is not sent here, so a Send without it must come
  // before Close.
  if (m_bReady && m_pInner->IsOpen() && !m_bInnerClosed) {
    // A short courtesy: the peer learns the session ended on purpose.
    m_pSession->Shutdown();
    Flush(1000, false);
  }
  // Cleared so that a second Close, such as the destructor's, does not shut the session down
  // again.
  m_bReady = false;
  m_pInner->Close();
}

std::unique_ptr<IChannel> StartTls(std::unique_ptr<IChannel> pInner, const std::string& host, uint32_t timeoutMs,
                                   bool bAfterSwitch, TlsFailure& failure) {
  failure = TlsFailure::kNone;
  if (pInner == nullptr) {
    failure = TlsFailure::kClosed;
    return nullptr;
  }
  std::string early;
  // With a zero time limit this only looks at what has already arrived. Another status does not
  // stop here: a closed connection shows up in the greeting.
  if (pInner->Read(early, 0, 0) == ChannelStatus::kData) {
    // A TLS server speaks only after our greeting.
    failure = bAfterSwitch ? TlsFailure::kInjected : TlsFailure::kHandshake;
    pInner->Close();
    return nullptr;
  }
  std::unique_ptr<Platform::ITlsSession> session = Platform::CreateTlsClientSession(host, failure);
  if (session == nullptr) {
    pInner->Close();
    return nullptr;
  }
  auto channel = std::make_unique<CTlsChannel>(std::move(pInner), std::move(session));
  if (!channel->Handshake(timeoutMs)) {
    // The reason is copied out before the return destroys the channel that holds it.
    failure = channel->Failure();
    return nullptr;
  }
  return channel;
}

TlsFailure CheckTlsUsable(const std::string& host) {
  TlsFailure failure = TlsFailure::kNone;
  // The session is dropped at once; only the failure it reports matters.
  Platform::CreateTlsClientSession(host, failure);
  return failure;
}

std::unique_ptr<IChannel> CTlsConnector::Connect(const std::string& host, int port, uint32_t timeoutMs) {
  m_eLastFailure = TlsFailure::kNone;
  // The clock starts before the check and the connection, so the greeting gets what they leave:
  // 7000 ms spent of 10000 leaves it 3000.
  const uint32_t start = Platform::GetTickCount32();
  // A system without TLS fails before any connection is tried.
  m_eLastFailure = CheckTlsUsable(host);
  if (m_eLastFailure != TlsFailure::kNone) return nullptr;
  std::unique_ptr<IChannel> plain = m_inner.Connect(host, port, timeoutMs);
  // m_eLastFailure is still kNone here, which tells callers that the connection failed and not
  // TLS.
  if (plain == nullptr) return nullptr;
  const uint32_t left = Remaining(start, timeoutMs);
  std::unique_ptr<IChannel> channel = StartTls(std::move(plain), host, left, false, m_eLastFailure);
  // Once a connection was made, a null result must carry a TLS reason, because kNone would read as
  // a failed connection.
  if (channel == nullptr && m_eLastFailure == TlsFailure::kNone) m_eLastFailure = TlsFailure::kTimedOut;
  return channel;
}
