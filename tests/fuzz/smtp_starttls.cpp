// The SMTP opening with a required STARTTLS against a server that says
// anything, cut into any reads: whatever it sends, nothing but the greeting,
// EHLO and STARTTLS ever goes out in plaintext (no login, no mail, no HELO
// fallback), what follows STARTTLS is a TLS record or nothing, a reply with
// bytes behind it in the same read is never taken as the go-ahead, and the
// opening fails (no TLS peer here can finish a handshake).
#include <vector>

#include "FuzzSupport.h"
#include "net/ChannelConnector.h"
#include "smtp/SmtpSession.h"

namespace {

class CFuzzChannel final : public IChannel {
 public:
  CFuzzChannel(std::string bytes, std::vector<size_t> chunks, std::string& sent)
      : m_strBytes(std::move(bytes)), m_chunks(std::move(chunks)), m_strSent(sent) {}
  bool Send(std::string_view data, uint32_t, bool) override {
    if (!m_bOpen) return false;
    m_strSent.append(data);
    return true;
  }
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override {
    if (!m_bOpen) return ChannelStatus::kFailed;
    if (timeoutMs == 0) return ChannelStatus::kTimedOut;
    if (m_nPos == m_strBytes.size()) return ChannelStatus::kClosed;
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
  std::string& m_strSent;
  size_t m_nPos = 0;
  size_t m_nChunk = 0;
  bool m_bOpen = true;
};

class CFuzzConnector final : public IChannelConnector {
 public:
  CFuzzConnector(std::string bytes, std::vector<size_t> chunks) : m_strBytes(std::move(bytes)), m_chunks(std::move(chunks)) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override {
    return std::make_unique<CFuzzChannel>(m_strBytes, m_chunks, m_strSent);
  }
  std::string m_strSent;

 private:
  std::string m_strBytes;
  std::vector<size_t> m_chunks;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  CFuzzInput in(data, size);
  std::vector<size_t> chunks;
  const uint8_t nChunks = in.Byte() % 16;
  for (uint8_t i = 0; i < nChunks; ++i) chunks.push_back(in.Byte());
  CFuzzConnector connector(in.Rest(), chunks);
  {
    CSmtpSession session;
    session.SetTimeoutMs(1000);
    session.SetConnector(&connector);
    session.SetSecurity(Common::ServerSecurity::kStartTls);
    session.SetCredentials("alice", "secret");
    session.SetRequireLogin(true);
    FUZZ_CHECK(!session.Connect("localhost", 587).Succeeded());
    FUZZ_CHECK(!session.IsSecure());
  }
  const std::string& sent = connector.m_strSent;
  const size_t ehlo = sent.find("EHLO ");
  FUZZ_CHECK(ehlo == std::string::npos || ehlo == 0);
  const size_t line = sent.find("\r\n");
  const std::string_view rest = line == std::string::npos ? std::string_view() : std::string_view(sent).substr(line + 2);
  if (!rest.empty()) {
    FUZZ_CHECK(rest.starts_with("STARTTLS\r\n"));
    const std::string_view after = rest.substr(10);
    // Only a TLS handshake record may follow.
    FUZZ_CHECK(after.empty() || static_cast<unsigned char>(after[0]) == 0x16);
  }
  FUZZ_CHECK(sent.find("AUTH") == std::string::npos && sent.find("MAIL") == std::string::npos &&
             sent.find("HELO") == std::string::npos && sent.find("QUIT") == std::string::npos);
  return 0;
}
