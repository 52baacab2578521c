// CMemoryChannel: the client's bytes checked against the transcript, each step's answer released in pieces.
#include "net/MemoryChannel.h"

#include <algorithm>

// Leading steps that expect nothing release their replies here, so a greeting can be read before
// the first Send.
CMemoryChannel::CMemoryChannel(std::vector<Step> steps) : m_steps(std::move(steps)) { ReleaseSteps(); }

void CMemoryChannel::Push(std::string_view bytes) { m_strServer.append(bytes); }

void CMemoryChannel::ReleaseSteps() {
  // One Send can satisfy several steps, and a step may need several Sends: "QU" waits for the rest
  // of "QUIT".
  while (m_nNextStep < m_steps.size()) {
    const Step& step = m_steps[m_nNextStep];
    const std::string_view unmatched = std::string_view(m_strSent).substr(m_nMatched);
    if (unmatched.size() < step.strExpect.size()) return;  // not all sent yet
    if (unmatched.substr(0, step.strExpect.size()) != step.strExpect) {
      m_mismatches.push_back("expected \"" + step.strExpect + "\", got \"" + std::string(unmatched) + "\"");
      // A mismatch ends the transcript: no later reply is released and PendingSteps drops to 0, so
      // only m_mismatches shows it.
      m_nMatched = m_strSent.size();
      m_nNextStep = m_steps.size();
      return;
    }
    m_nMatched += step.strExpect.size();
    m_strServer.append(step.strReply);
    ++m_nNextStep;
  }
}

bool CMemoryChannel::Send(std::string_view data, uint32_t, bool) {
  if (!m_bOpen || m_bFailSends) return false;
  m_strSent.append(data);
  ReleaseSteps();
  if (m_onSend) m_onSend(*this);
  return true;
}

ChannelStatus CMemoryChannel::Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) {
  if (!m_bOpen) return ChannelStatus::kFailed;
  if (m_nRead >= m_strServer.size()) {
    if (m_bCloseAfterPending) return ChannelStatus::kClosed;
    if (m_onWait) m_onWait(timeoutMs);
    // The limit is now 0 because the hook has already been given the whole wait.
    if (m_nRead < m_strServer.size()) return Read(into, maxBytes, 0);  // the hook pushed bytes
    return m_bCloseAfterPending ? ChannelStatus::kClosed : ChannelStatus::kTimedOut;
  }
  const auto silence = m_silences.find(m_nRead);
  if (silence != m_silences.end()) {
    // With 5000 ms of silence, reads of 2000 ms time out twice and leave 1000; the third waits
    // that out and gets data.
    if (timeoutMs < silence->second) {
      silence->second -= timeoutMs;
      if (m_onWait) m_onWait(timeoutMs);
      return ChannelStatus::kTimedOut;
    }
    const uint32_t waited = silence->second;
    m_silences.erase(silence);
    if (m_onWait) m_onWait(waited);
  }
  size_t end = m_strServer.size();
  if (maxBytes > 0) end = std::min(end, m_nRead + maxBytes);
  if (m_nMaxRead > 0) end = std::min(end, m_nRead + m_nMaxRead);
  // upper_bound looks strictly past m_nRead, so a read starting on a cut still makes progress: at
  // 10 with cuts at 10 and 14 it hands out 4 bytes.
  const auto split = m_splits.upper_bound(m_nRead);
  if (split != m_splits.end()) end = std::min(end, *split);
  const auto nextSilence = m_silences.upper_bound(m_nRead);
  if (nextSilence != m_silences.end()) end = std::min(end, nextSilence->first);
  into.append(m_strServer, m_nRead, end - m_nRead);
  m_nRead = end;
  return ChannelStatus::kData;
}
