// Progress of one long transfer (a message sent or received) for whoever
// listens: the dialogues count bytes as often as they like, and the pacing
// lives here, so that every transfer is told the same way: at most once per
// kIntervalMs of the library's clock, and once more at the end.
#pragma once

#include <cstdint>

class ITransferListener {
 public:
  virtual ~ITransferListener() = default;
  // 'nTotal' is -1 while the size is not known.
  virtual void OnTransferProgress(int64_t nDone, int64_t nTotal) = 0;
};

class CTransferProgress {
 public:
  // The listener is not owned; null: nobody is told.
  void SetListener(ITransferListener* pListener) { m_pListener = pListener; }

  // A transfer of 'nTotal' bytes (-1: not known yet) begins. Nobody is told
  // yet: a transfer that ends within one interval is told only its end.
  void Begin(int64_t nTotal);
  // The size became known in the middle of the transfer.
  void SetTotal(int64_t nTotal);
  // 'nDone' bytes have gone through; told when an interval has passed since
  // the last time (or since Begin).
  void Advance(int64_t nDone);
  // The transfer ended; always told. On success the listener hears the
  // bytes that went through ('nDone', never more than the total): fewer
  // than the total when the transfer was shorter than announced; a total
  // that was never known becomes 'nDone'. On failure it
  // hears the bytes that did get through ('nDone', or when that is negative
  // the last count). Without Begin it does nothing.
  void Finish(bool bSucceeded, int64_t nDone);

  bool IsActive() const { return m_bActive; }

  static constexpr uint32_t kIntervalMs = 100;

 private:
  void Tell();

  ITransferListener* m_pListener = nullptr;
  bool m_bActive = false;
  int64_t m_nDone = 0;
  int64_t m_nTotal = -1;
  uint32_t m_nLastTick = 0;
};
