// The POP3 opening with a required STLS against a server that says anything,
// cut into any reads, with or without the bytes already there for a read
// that may not wait: whatever it sends, nothing but "stls" ever goes out in
// plaintext (no user name, no password), what follows it is a TLS record or
// nothing, a reply with bytes behind it is never taken as the go-ahead, and
// the login fails (no TLS peer here can finish a handshake).
#include <vector>

#include "FuzzSupport.h"
#include "net/ChannelConnector.h"
#include "pop3/PopClient.h"

namespace {

class CFuzzChannel final : public IChannel {
 public:
  CFuzzChannel(std::string bytes, std::vector<size_t> chunks, bool bZeroTimeSees, std::string& sent)
      : m_strBytes(std::move(bytes)), m_chunks(std::move(chunks)), m_bZeroTimeSees(bZeroTimeSees), m_strSent(sent) {}
  bool Send(std::string_view data, uint32_t, bool) override {
    if (!m_bOpen) return false;
    m_strSent.append(data);
    return true;
  }
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override {
    if (!m_bOpen) return ChannelStatus::kFailed;
    // A read that may not wait sees the next piece only when it "has
    // arrived" already; the input decides.
    if (timeoutMs == 0 && !m_bZeroTimeSees) return ChannelStatus::kTimedOut;
    if (m_nPos == m_strBytes.size()) return timeoutMs == 0 ? ChannelStatus::kTimedOut : ChannelStatus::kClosed;
    size_t n = m_nChunk < m_chunks.size() ? m_chunks[m_nChunk++] : m_strBytes.size() - m_nPos;
    if (n == 0) n = 1;
    if (maxBytes > 0) n = std::min(n, maxBytes);
    n = std::min(n, m_strBytes.size() - m_nPos);
    into.append(m_strBytes, m_nPos, n);
    m_nPos += n;
    return ChannelStatus::kData;
  }
  void Close() override { m_bOpen = false; }
  bool IsOpen() const override { return m_bOpen; }

 private:
  std::string m_strBytes;
  std::vector<size_t> m_chunks;
  bool m_bZeroTimeSees;
  std::string& m_strSent;
  size_t m_nPos = 0;
  size_t m_nChunk = 0;
  bool m_bOpen = true;
};

class CFuzzConnector final : public IChannelConnector {
 public:
  CFuzzConnector(std::string bytes, std::vector<size_t> chunks, bool bZeroTimeSees)
      : m_strBytes(std::move(bytes)), m_chunks(std::move(chunks)), m_bZeroTimeSees(bZeroTimeSees) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override {
    return std::make_unique<CFuzzChannel>(m_strBytes, m_chunks, m_bZeroTimeSees, m_strSent);
  }
  std::string m_strSent;

 private:
  std::string m_strBytes;
  std::vector<size_t> m_chunks;
  bool m_bZeroTimeSees;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  CFuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  std::vector<size_t> chunks;
  for (uint8_t i = 0; i < choice % 16; ++i) chunks.push_back(in.Byte());
  CFuzzConnector connector(in.Rest(), chunks, (choice & 0x80) != 0);
  {
    CPopClient client;
    client.SetConnector(&connector);
    client.SetSecurity(Common::ServerSecurity::kStartTls);
    FUZZ_CHECK(!client.Login("localhost", 110, "alice", "secret").LoggedIn());
    client.Quit();
  }
  const std::string& sent = connector.m_strSent;
  FUZZ_CHECK(sent.find("alice") == std::string::npos && sent.find("secret") == std::string::npos);
  if (!sent.empty()) {
    FUZZ_CHECK(sent.starts_with("stls\r\n"));
    const std::string_view after = std::string_view(sent).substr(6);
    // Only a TLS handshake record may follow (and, after a failure, no
    // plaintext QUIT either).
    FUZZ_CHECK(after.empty() || static_cast<unsigned char>(after[0]) == 0x16);
  }
  return 0;
}
