// An in-memory channel: the server's side is a transcript. Each expected
// client line, once sent in full, releases the server bytes that answer it;
// the bytes can be handed out in pieces cut at chosen offsets, so the same
// transcript runs with every split of the server's stream. A read that finds
// nothing waits on the test's clock hook instead of the wall clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/Channel.h"

class CMemoryChannel final : public IChannel {
 public:
  struct Step {
    std::string strExpect;  // what the client sends (empty: nothing, e.g. the greeting)
    std::string strReply;   // the server's bytes once it has been sent
  };

  CMemoryChannel() = default;
  explicit CMemoryChannel(std::vector<Step> steps);

  // Server bytes available at once (before anything is sent).
  void Push(std::string_view bytes);
  // The server closes once every byte pushed so far has been read.
  void CloseAfterPending() { m_bCloseAfterPending = true; }
  // Reads stop at these offsets of the server's whole stream, and hand out
  // at most 'm_nMaxRead' bytes each (0: no limit).
  void SplitAt(size_t offset) { m_splits.insert(offset); }
  size_t m_nMaxRead = 0;
  // The server says nothing for 'ms' before the byte at 'offset' of its
  // whole stream (a stall in the middle of a reply): reads stop in front of
  // it, and a read waits it out only when its time limit allows; a shorter
  // read waits its whole limit and times out, and the silence goes on for
  // what is left of it.
  void SilenceAt(size_t offset, uint32_t ms) { m_silences[offset] = ms; }

  // Called with the time-out of a read that found nothing (advance a test
  // clock here). Then the read reports kTimedOut, or kClosed after
  // CloseAfterPending. A read that waits out a silence calls it with the
  // silence's length.
  std::function<void(uint32_t)> m_onWait;
  // Called after each Send with everything sent so far.
  std::function<void(CMemoryChannel&)> m_onSend;

  // Everything the client sent, in order.
  std::string m_strSent;
  // Steps whose expected line never arrived, or arrived different.
  std::vector<std::string> m_mismatches;
  // Makes every later Send fail (a broken connection).
  bool m_bFailSends = false;

  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore = false) override;
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override;
  void Close() override { m_bOpen = false; }
  bool IsOpen() const override { return m_bOpen; }

  // Steps not yet reached.
  size_t PendingSteps() const { return m_steps.size() - m_nNextStep; }
  // Server bytes pushed but not yet read.
  size_t UnreadBytes() const { return m_strServer.size() - m_nRead; }

 private:
  void ReleaseSteps();

  std::vector<Step> m_steps;
  size_t m_nNextStep = 0;
  size_t m_nMatched = 0;  // bytes of m_strSent already matched against steps
  std::string m_strServer;
  size_t m_nRead = 0;
  std::set<size_t> m_splits;
  std::map<size_t, uint32_t> m_silences;  // offset -> what is left of it
  bool m_bCloseAfterPending = false;
  bool m_bOpen = true;
};
