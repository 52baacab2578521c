// Shared pieces of the session tests: the greeting name, the transcripts a
// session runs against, and the harness that runs one transcript with every
// way of cutting the server's stream into reads.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/MemoryChannel.h"
#include "platform/HostPaths.h"
#include "smtp/DotStuffer.h"
#include "smtp/HelloName.h"
#include "smtp/SmtpSession.h"
#include "support/BorrowedChannel.h"
#include "support/FakeClock.h"

using Step = CMemoryChannel::Step;
using Steps = std::vector<Step>;

// A composed text as it goes out: its dots stuffed (not yet ended).
inline std::string Stuffed(std::string_view text) {
  CDotStuffer stuffer;
  std::string out(2 * text.size(), '\0');
  out.resize(stuffer.Stuff(text, out.data()));
  return out;
}

// A step's result as the tests compare it.
struct Outcome {
  SmtpOutcome eOutcome = SmtpOutcome::kSuccess;
  int nCode = -1;
  std::string strReply;
  bool operator==(const Outcome&) const = default;
};

inline Outcome Of(const CSmtpResult& result) { return {result.Outcome(), result.Code(), result.Reply()}; }
inline Outcome Refused(int nCode, std::string strReply) { return {SmtpOutcome::kRefused, nCode, std::move(strReply)}; }
inline Outcome NoReply(std::string strReply = {}) { return {SmtpOutcome::kNoReply, -1, std::move(strReply)}; }
inline Outcome Accepted(int nCode, std::string strReply) { return {SmtpOutcome::kSuccess, nCode, std::move(strReply)}; }

inline void PrintTo(const Outcome& o, std::ostream* os) {
  static const char* const kNames[] = {"success",      "refused",    "no reply",   "closed after data",
                                       "unanswered",   "not sendable", "unreadable", "cut short",
                                       "tls failed",   "login refused", "too large"};
  *os << kNames[static_cast<int>(o.eOutcome)] << " " << o.nCode << " \"" << o.strReply << "\"";
}

inline std::string HelloLine(const char* verb) {
  // In-memory channels have no local address.
  return std::string(verb) + " " + MachineHelloName("") + "\r\n";
}

// The greeting and an accepted EHLO (no AUTH offered).
inline Steps Opening() { return {{"", "220 test ESMTP\r\n"}, {HelloLine("EHLO"), "250-test\r\n250 HELP\r\n"}}; }

// The polite end: QUIT answered with 221.
inline Step QuitStep() { return {"QUIT\r\n", "221 bye\r\n"}; }

inline Steps Join(std::vector<Steps> parts) {
  Steps all;
  for (Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// How the server's stream is cut into reads: as whole as each read takes
// it, one byte per read, or at one offset.
struct Split {
  size_t nAt = 0;
  bool bByteWise = false;

  std::string Describe() const {
    if (bByteWise) return "one byte per read";
    return nAt == 0 ? "unsplit" : "split at " + std::to_string(nAt);
  }
};

inline size_t ServerBytes(const Steps& steps) {
  size_t total = 0;
  for (const Step& step : steps) total += step.strReply.size();
  return total;
}

inline std::vector<Split> EverySplit(const Steps& steps) {
  std::vector<Split> splits{{0, false}, {0, true}};
  const size_t total = ServerBytes(steps);
  for (size_t at = 1; at < total; ++at) splits.push_back({at, false});
  return splits;
}

// Everything the client must have sent, in order.
inline std::string ClientBytes(const Steps& steps) {
  std::string all;
  for (const Step& step : steps) all += step.strExpect;
  return all;
}

// One run of a transcript: a test clock, a session whose every connection
// is a fresh in-memory channel playing the same steps (as a scripted server
// serves each connection alike), and a record of what the connector was
// asked.
class CSessionHarness final : public IChannelConnector {
 public:
  struct Opened {
    std::string strHost;
    int nPort;
    uint32_t nTimeoutMs;
  };

  CSessionHarness(Steps steps, Split split) : m_steps(std::move(steps)), m_split(split) {
    m_session.SetConnector(this);
    m_session.SetTimeoutMs(5000);
  }

  CSmtpResult Connect() { return m_session.Connect("mail.example.com", 25); }

  // The only connection (or the first).
  CMemoryChannel& Channel() { return *m_connections.at(0); }
  // Milliseconds the test clock has moved.
  uint32_t Elapsed() { return m_clock.TickCount() - m_nStartTick; }

  void ExpectFollowed(const CMemoryChannel& channel) const {
    EXPECT_EQ(channel.m_mismatches, std::vector<std::string>{});
    EXPECT_EQ(channel.m_strSent, ClientBytes(m_steps));
  }

  // Declared first: the session still talks (QUIT) while it is destroyed.
  CFakeClock m_clock{2026, 4, 1, 9, 0, 0};
  uint32_t m_nStartTick = m_clock.TickCount();

  // The server closes the connection whenever it has nothing more to send.
  bool m_bServerCloses = false;
  // The connector finds nobody at the address.
  bool m_bRefuse = false;
  // A wait that finds nothing moves the clock by at most this much (0: the
  // whole time asked for), as a real wait may end early.
  uint32_t m_nWaitSliceMs = 0;
  // Pauses of the server before bytes of its stream: offset -> ms.
  std::vector<std::pair<size_t, uint32_t>> m_silences;
  // The size of every Send of the first connection (0: a send of nothing).
  std::vector<size_t> m_sendSizes;
  // Called after every Send of the first connection (a slow link, a host's
  // listener cancelling, a file cut short while its mail goes out).
  std::function<void(CMemoryChannel&)> m_afterSend;

  std::vector<Opened> m_opened;
  std::vector<std::unique_ptr<CMemoryChannel>> m_connections;
  CSmtpSession m_session;

 private:
  std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t timeoutMs) override {
    m_opened.push_back({host, port, timeoutMs});
    if (m_bRefuse) return nullptr;
    auto channel = std::make_unique<CMemoryChannel>(m_steps);
    CMemoryChannel& c = *channel;
    if (m_split.bByteWise) c.m_nMaxRead = 1;
    if (m_split.nAt > 0) c.SplitAt(m_split.nAt);
    if (m_bServerCloses) c.CloseAfterPending();
    for (const auto& [offset, ms] : m_silences) c.SilenceAt(offset, ms);
    c.m_onWait = [this](uint32_t ms) {
      m_clock.Advance(m_nWaitSliceMs > 0 && ms > m_nWaitSliceMs ? m_nWaitSliceMs : ms);
    };
    if (m_connections.empty()) {
      c.m_onSend = [this, sent = size_t{0}](CMemoryChannel& ch) mutable {
        m_sendSizes.push_back(ch.m_strSent.size() - sent);
        sent = ch.m_strSent.size();
        if (m_afterSend) m_afterSend(ch);
      };
    }
    m_connections.push_back(std::move(channel));
    return std::make_unique<CBorrowedChannel>(c);
  }

  Steps m_steps;
  Split m_split;
};

// Runs 'body' on a fresh harness once per way of cutting the server's
// stream; stops at the first cut that fails.
template <typename Body>
void ForEverySplit(const Steps& steps, Body body) {
  for (const Split& split : EverySplit(steps)) {
    SCOPED_TRACE(split.Describe());
    {
      CSessionHarness harness(steps, split);
      body(harness);
    }
    if (testing::Test::HasFailure()) return;
  }
}
