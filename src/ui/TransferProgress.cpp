// CTransferProgress: bytes counted by the dialogues, told to the listener at most once per kIntervalMs.
#include "ui/TransferProgress.h"

#include "platform/Clock.h"

void CTransferProgress::Begin(int64_t nTotal) {
  m_bActive = true;
  m_nDone = 0;
  m_nTotal = nTotal < 0 ? -1 : nTotal;
  m_nLastTick = Platform::GetTickCount32();
}

void CTransferProgress::SetTotal(int64_t nTotal) {
  if (m_bActive) m_nTotal = nTotal < 0 ? -1 : nTotal;
}

void CTransferProgress::Advance(int64_t nDone) {
  if (!m_bActive) return;
  // A server that sends more than it announced must not show more than all.
  m_nDone = m_nTotal >= 0 && nDone > m_nTotal ? m_nTotal : nDone;
  const uint32_t now = Platform::GetTickCount32();
  if (static_cast<uint32_t>(now - m_nLastTick) < kIntervalMs) return;
  m_nLastTick = now;
  Tell();
}

void CTransferProgress::Finish(bool bSucceeded, int64_t nDone) {
  if (!m_bActive) return;
  m_bActive = false;
  if (bSucceeded) {
    // The bytes that came, also when they are fewer than announced (never
    // more than all); a size that was unknown becomes what came.
    if (m_nTotal < 0) m_nTotal = nDone;
    m_nDone = nDone >= 0 && nDone < m_nTotal ? nDone : m_nTotal;
  } else if (nDone >= 0) {
    m_nDone = m_nTotal >= 0 && nDone > m_nTotal ? m_nTotal : nDone;
  }
  Tell();
}

void CTransferProgress::Tell() {
  // The listener may remove itself (or another) while it is told.
  if (m_pListener != nullptr) m_pListener->OnTransferProgress(m_nDone, m_nTotal);
}
