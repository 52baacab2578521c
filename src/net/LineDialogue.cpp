// The shared dialogue steps over a channel: sending, dropping unasked
// bytes, framed reply reads with their time limits, and the TLS switch.
#include "net/LineDialogue.h"

#include <algorithm>
#include <utility>

#include "net/TlsChannel.h"
#include "platform/Clock.h"

// The old channel goes back to the caller still open if it was, since nothing is closed here; it
// is null when none was attached.
std::unique_ptr<IChannel> CLineDialogue::Swap(std::unique_ptr<IChannel> pChannel) {
  std::swap(m_pChannel, pChannel);
  return pChannel;
}

void CLineDialogue::Close() {
  if (m_pChannel == nullptr) return;
  m_pChannel->Close();
  m_pChannel.reset();
}

bool CLineDialogue::Send(std::string_view data, uint32_t timeoutMs, bool bMore) {
  return m_pChannel != nullptr && m_pChannel->Send(data, timeoutMs, bMore);
}

UnaskedBytes CLineDialogue::DiscardUnasked(size_t nReadBytes, size_t nMaxBytes, uint32_t nMaxMs) {
  if (m_pChannel == nullptr) return UnaskedBytes::kNone;
  const uint32_t start = Platform::GetTickCount32();
  std::string discard;
  size_t total = 0;
  // The zero time limit keeps this from waiting. A status other than kData, a closed or broken
  // connection included, ends the loop as kNone.
  while (m_pChannel->Read(discard, nReadBytes, 0) == ChannelStatus::kData) {
    total += discard.size();
    discard.clear();
    // The limit is checked after a read, so the total can pass it by up to one read: with
    // nMaxBytes 1000 and reads of 512, the second read makes 1024 and gives kTooMany.
    if (total > nMaxBytes) return UnaskedBytes::kTooMany;
    if (static_cast<uint32_t>(Platform::GetTickCount32() - start) >= nMaxMs) return UnaskedBytes::kTooLong;
  }
  return UnaskedBytes::kNone;
}

ReplyRead CLineDialogue::ReadReply(IReplyFramer& framer, const CReplyWait& wait, size_t nReadBytes) {
  m_nBytesAfterReply = 0;
  if (m_pChannel == nullptr) return ReplyRead::kClosed;
  const uint32_t start = Platform::GetTickCount32();
  uint32_t lastArrival = start;
  uint64_t received = 0;
  for (;;) {
    // Only whole units of nBytesPerExtraSecond earn time: with nBaseMs 60000 and 1000 bytes per
    // second, 2500 bytes allow 62000 ms.
    const uint64_t allowedMs =
        wait.nBaseMs + (wait.nBytesPerExtraSecond > 0 ? received / wait.nBytesPerExtraSecond * 1000 : 0);
    const uint32_t now = Platform::GetTickCount32();
    const uint32_t elapsed = now - start;
    const uint32_t silent = now - lastArrival;
    // Past this check both differences below are above zero, so the unsigned subtractions cannot
    // wrap.
    if (elapsed >= allowedMs || silent >= wait.nSilenceMs) return ReplyRead::kTimedOut;
    const uint32_t waitMs = static_cast<uint32_t>(std::min<uint64_t>(wait.nSilenceMs - silent, allowedMs - elapsed));
    const size_t room = framer.MakeRoom(nReadBytes);
    // A zero must not reach Read, because CMemoryChannel takes a limit of 0 as no limit.
    if (room == 0) return ReplyRead::kTooLong;
    std::string& buffer = framer.Buffer();
    const size_t before = buffer.size();
    const ChannelStatus status = m_pChannel->Read(buffer, room, waitMs);
    // A wait may end early: the limits above decide when it is over.
    if (status == ChannelStatus::kTimedOut) continue;
    if (status != ChannelStatus::kData) return ReplyRead::kClosed;
    received += buffer.size() - before;
    lastArrival = Platform::GetTickCount32();
    const FrameStatus framed = framer.Received();
    if (framed == FrameStatus::kTooLong) return ReplyRead::kTooLong;
    if (framed == FrameStatus::kComplete) {
      // Both counts start with this call, so the framer must be fresh: 120 bytes received for a
      // reply of 100 leave 20.
      m_nBytesAfterReply = static_cast<size_t>(received - framer.ReplyBytes());
      return ReplyRead::kComplete;
    }
  }
}

bool CLineDialogue::SwitchToTls(const std::string& host, uint32_t timeoutMs, Platform::TlsFailure& failure) {
  // StartTls can only find bytes still in the channel; these were already read into the framer's
  // buffer. The count belongs to the last ReadReply, so that call must be the one that read the
  // STARTTLS answer.
  if (m_nBytesAfterReply > 0) {
    failure = Platform::TlsFailure::kInjected;
    Close();
    return false;
  }
  m_pChannel = StartTls(std::move(m_pChannel), host, timeoutMs, true, failure);
  return m_pChannel != nullptr;
}
