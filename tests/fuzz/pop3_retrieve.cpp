// The POP3 client's reply framing and dot-unstuffing, through the real
// CPopClient over an in-memory channel: every input becomes one RETR reply
// that the server hands out in the pieces the input chooses, after a login
// whose replies are cut at the same offsets. A positive reply must come
// back as its status line, the message exactly as it was before the server
// stuffed its dots, and the terminating line; a negative one must fail.
// Neither may wait for bytes that never come.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "net/ChannelConnector.h"
#include "net/MemoryChannel.h"
#include "pop3/PopClient.h"

namespace {

class COneChannelConnector final : public IChannelConnector {
 public:
  explicit COneChannelConnector(std::unique_ptr<CMemoryChannel> channel) : m_pChannel(std::move(channel)) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override { return std::move(m_pChannel); }

 private:
  std::unique_ptr<CMemoryChannel> m_pChannel;
};

// Message lines as a server holds them: every line ends in CR LF.
std::string Lines(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) out += "\r\n";
  return out;
}

// What the server sends: a "." in front of every line that begins with ".".
std::string Stuffed(const std::string& lines) {
  std::string out;
  bool bLineStart = true;
  for (char c : lines) {
    if (bLineStart && c == '.') out += '.';
    out += c;
    bLineStart = c == '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  CFuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  std::vector<size_t> pieces;
  for (int i = 0; i < choice % 8; ++i) pieces.push_back(static_cast<size_t>(in.Byte()) + 1);
  const bool bNegative = (choice & 0x80) != 0;
  std::string status = in.Text(40);
  for (char& c : status) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const std::string message = Lines(in.Rest());

  const std::string statusLine = (bNegative ? "-ERR" : "+OK") + status + "\r\n";
  const std::string wire = bNegative ? statusLine : statusLine + Stuffed(message) + ".\r\n";
  const std::string greeting = "+OK ready\r\n";
  auto owned = std::make_unique<CMemoryChannel>(std::vector<CMemoryChannel::Step>{
      {"", greeting}, {"user user\r\n", "+OK\r\n"}, {"pass secret\r\n", "+OK\r\n"}, {"retr 1\r\n", wire}});
  CMemoryChannel* channel = owned.get();
  // The same cuts in the login's replies and in the RETR reply.
  const size_t loginBytes = greeting.size() + 10;
  size_t offset = 0;
  for (size_t piece : pieces) {
    offset += piece;
    channel->SplitAt(offset);
    channel->SplitAt(loginBytes + offset);
  }
  int waits = 0;
  channel->m_onWait = [&waits](uint32_t ms) {
    if (ms > 0) ++waits;  // a read that looks only at what is there is no wait
  };
  COneChannelConnector connector(std::move(owned));
  CPopClient client;
  client.SetConnector(&connector);
  FUZZ_CHECK(client.Login("127.0.0.1", 110, "user", "secret").LoggedIn());

  std::string retrieved;
  const int result = client.Retrieve(1, retrieved);
  if (bNegative) {
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(retrieved.empty());
    // A negative reply fails the command, not the dialogue.
    FUZZ_CHECK(client.State() == PopState::kTransaction);
  } else {
    if (result != 1 || retrieved != statusLine + message + ".\r\n") {
      std::fprintf(stderr, "result %d, %zu bytes back for %zu sent\n", result, retrieved.size(), wire.size());
    }
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(retrieved == statusLine + message + ".\r\n");
  }
  FUZZ_CHECK(waits == 0);
  FUZZ_CHECK(channel->m_mismatches.empty());
  return 0;
}
