// The caps on what a peer sends hold over TLS as in plaintext: servers on
// pop3s, pop3+starttls, smtps and smtp+starttls that flood a reply after
// the handshake (tls_flood_server.py, a process of its own, so only the
// library's memory is measured here), and a mail of far too many parts
// for RecvPopMailFiles. Every call ends at once with its failure line,
// memory stays bounded, the server could not push more than the cap, and
// the next job works.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "smtp/HelloName.h"
#include "FaultSupport.h"
#include "api/ConnectionState.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "support/ServerProcess.h"
#include "support/TestCertificates.h"

namespace {

using fault::CStopwatch;
using fault::kFloodBytes;
using fault::kMaxGrowthKiB;
using fault::kMiB;
using fault::Lines;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The server ends by itself after this, whatever the client does.
constexpr int kServerSeconds = 60;

// tls_flood_server.py serving one connection with the given steps.
class CTlsFloodServer {
 public:
  explicit CTlsFloodServer(const std::vector<std::string>& steps) {
    const CTestCertificates& certs = CTestCertificates::Get();
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/api/tls_flood_server.py",
                                     certs.strCert, certs.strKey, std::to_string(kFloodBytes),
                                     std::to_string(kServerSeconds)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    m_nPid = SpawnWithOutputPipe(argv, m_folder.File("server.err"), m_nOutput);
    if (m_nPid < 0) throw std::runtime_error("CTlsFloodServer: cannot start /usr/bin/python3");
    ReadOutputUntil(m_nOutput, m_strOutput, 15000, [this](const std::string&) { return Value("PORT", m_nPort); });
    if (m_nPort == 0) {
      const std::string why = "CTlsFloodServer: no port:\n" + m_strOutput + ReadFileOrEmpty(m_folder.File("server.err"));
      Stop();
      throw std::runtime_error(why);
    }
  }
  ~CTlsFloodServer() { Stop(); }
  CTlsFloodServer(const CTlsFloodServer&) = delete;
  CTlsFloodServer& operator=(const CTlsFloodServer&) = delete;

  std::string At(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(m_nPort); }

  // The bytes the flood sent, once the server has seen the client go (it
  // ends then); SIZE_MAX when it is still serving after 10 s.
  size_t FloodedBytes() {
    size_t flooded = SIZE_MAX;
    ReadOutputUntil(m_nOutput, m_strOutput, 10000, [&](const std::string&) { return Value("FLOODED", flooded); });
    return flooded;
  }
  // What went wrong in the dialogue, and the server's error output.
  std::string Errors() const {
    std::string errors;
    for (size_t at = m_strOutput.find("ERROR "); at != std::string::npos; at = m_strOutput.find("ERROR ", at + 1)) {
      errors += m_strOutput.substr(at, m_strOutput.find('\n', at) - at) + "\n";
    }
    return errors + ReadFileOrEmpty(m_folder.File("server.err"));
  }

 private:
  // The number after 'word' in a whole line of the output.
  template <typename T>
  bool Value(const std::string& word, T& value) const {
    std::istringstream lines(m_strOutput.substr(0, m_strOutput.rfind('\n') + 1));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(word + " ", 0) == 0) {
        value = static_cast<T>(std::stoull(line.substr(word.size() + 1)));
        return true;
      }
    }
    return false;
  }

  void Stop() {
    if (m_nOutput >= 0) ::close(m_nOutput);
    m_nOutput = -1;
    if (m_nPid > 0) {
      ::kill(m_nPid, SIGKILL);
      while (::waitpid(m_nPid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    m_nPid = -1;
  }

  CTempDir m_folder;
  pid_t m_nPid = -1;
  int m_nOutput = -1;
  int m_nPort = 0;
  std::string m_strOutput;
};

// An environment variable set for the object's lifetime.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const char* value) : m_strName(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) ::setenv(name, value, 1);
  }
  ~CScopedEnv() {
    if (m_old) {
      ::setenv(m_strName.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_strName.c_str());
    }
  }

 private:
  std::string m_strName;
  std::optional<std::string> m_old;
};

class TlsFloodTest : public fault::CJobTest {
 protected:
  TlsFloodTest() : m_caFile("TARVEX_CA_FILE", CTestCertificates::Get().strCaFile.c_str()) {}

  // A cap is met within a fraction of a second; a client without one waits
  // for the server's time limit or its 512 MiB.
  void ExpectBounded(CTlsFloodServer& server, const fault::CResidentGrowth& growth, const CStopwatch& watch) {
    EXPECT_LT(watch.Seconds(), 10.0);
    EXPECT_LT(growth.PeakKiB(), kMaxGrowthKiB);
    EXPECT_LT(server.FloodedBytes(), 64 * kMiB) << "the client went on reading past the cap";
    EXPECT_EQ(server.Errors(), "");
  }

  CScopedEnv m_caFile;
};

// --- POP3

// Up to the login over TLS, by scheme.
std::vector<std::string> PopLogin(const std::string& scheme) {
  std::vector<std::string> steps;
  if (scheme == "pop3s") {
    steps = {"tls", ">+OK ready\r\n"};
  } else {
    steps = {">+OK ready\r\n", "<stls", ">+OK begin\r\n", "tls"};
  }
  // Over TLS the client asks for the capabilities first; a server without
  // CAPA leaves it at USER and PASS.
  steps.insert(steps.end(), {"<capa", ">-ERR no\r\n", "<user alice", ">+OK\r\n", "<pass secret", ">+OK\r\n"});
  return steps;
}

using fault::PopStage;

struct PopFloodCase {
  const char* name;
  const char* scheme;
  PopStage stage;
  std::string head;      // the start of the reply
  std::string unit;      // then this, over and over
  const char* maxBytes;  // TARVEX_MAX_MESSAGE_BYTES, or null
};

void PrintTo(const PopFloodCase& c, std::ostream* os) { *os << c.name; }

class TlsPopFloodTest : public TlsFloodTest, public ::testing::WithParamInterface<PopFloodCase> {};

TEST_P(TlsPopFloodTest, FloodEndsTheCommandAtItsCap) {
  const PopFloodCase& c = GetParam();
  const CScopedEnv maxBytes("TARVEX_MAX_MESSAGE_BYTES", c.maxBytes);
  std::vector<std::string> steps;
  if (c.stage == PopStage::kGreeting) {
    steps = {"tls", ">" + c.head};
  } else if (c.stage == PopStage::kUser) {
    steps = {"tls", ">+OK ready\r\n", "<capa", ">-ERR no\r\n", "<user alice", ">" + c.head};
  } else {
    steps = PopLogin(c.scheme);
    steps.insert(steps.end(), {c.stage == PopStage::kTop ? "<top 1 1" : "<retr 1", ">" + c.head});
  }
  steps.push_back("*" + c.unit);
  CTlsFloodServer server(steps);
  const std::string address = server.At(c.scheme);

  const fault::CResidentGrowth growth;
  CStopwatch watch;
  EXPECT_EQ(m_status.Messages(), fault::RunPopFloodJob(address, c.stage)) << server.Errors();
  ExpectBounded(server, growth, watch);
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
  ExpectNextReceivingJobWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Floods, TlsPopFloodTest,
    ::testing::Values(
        // The greeting comes over TLS only on the implicit port.
        PopFloodCase{"Pop3sEndlessGreeting", "pop3s", PopStage::kGreeting, "+OK ", "g", nullptr},
        PopFloodCase{"Pop3sEndlessUserReply", "pop3s", PopStage::kUser, "+OK ", "u", nullptr},
        PopFloodCase{"Pop3sEndlessTop", "pop3s", PopStage::kTop, "+OK\r\n", "X-Header: flood\r\n", nullptr},
        PopFloodCase{"Pop3StartTlsEndlessTop", "pop3+starttls", PopStage::kTop, "+OK\r\n", "X-Header: flood\r\n",
                     nullptr},
        PopFloodCase{"Pop3sRetrPastItsAnnouncedSize", "pop3s", PopStage::kRetr, "+OK 120 octets\r\n",
                     "a line of the message\r\n", nullptr},
        PopFloodCase{"Pop3StartTlsRetrPastItsAnnouncedSize", "pop3+starttls", PopStage::kRetr, "+OK 120 octets\r\n",
                     "a line of the message\r\n", nullptr},
        PopFloodCase{"Pop3sRetrOfOneEndlessLine", "pop3s", PopStage::kRetr, "+OK 120 octets\r\n", "m", nullptr},
        PopFloodCase{"Pop3StartTlsRetrOfOneEndlessLine", "pop3+starttls", PopStage::kRetr, "+OK 120 octets\r\n", "m",
                     nullptr},
        // Without an announced size the lowered maximum holds.
        PopFloodCase{"Pop3sRetrWithoutASize", "pop3s", PopStage::kRetr, "+OK\r\n", "a line of the message\r\n",
                     "8388608"},
        PopFloodCase{"Pop3StartTlsRetrWithoutASize", "pop3+starttls", PopStage::kRetr, "+OK\r\n",
                     "a line of the message\r\n", "8388608"}),
    [](const ::testing::TestParamInfo<PopFloodCase>& info) { return std::string(info.param.name); });

TEST_F(TlsFloodTest, EndlessStlsReplyFailsTheSwitch) {
  CTlsFloodServer server({">+OK ready\r\n", "<stls", ">+OK ", "*s"});
  const std::string address = server.At("pop3+starttls");
  const fault::CResidentGrowth growth;
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 0);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + address + "]...", "TLS接続失敗[サーバーが暗号化に対応していません]", "失敗"}));
  ExpectBounded(server, growth, watch);
  EXPECT_EQ(g_popSucceeded, 0);
  DisConnectPopServer();
  ExpectNextReceivingJobWorks();
}

// --- Many parts for RecvPopMailFiles

struct PartsCase {
  const char* name;
  std::string reply;     // the +OK line and the message's header
  std::string part;      // one part, repeated
  int nParts;            // how often; 0: without end
  std::string tail;      // after the parts of a message that ends
  const char* maxBytes;  // TARVEX_MAX_MESSAGE_BYTES, or null
  size_t nFiles;         // the paths returned (the .eml first); 0: a failure
  std::string lastLine;  // empty: the line of the stored mail
};

void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }

class TlsPartsTest : public TlsFloodTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(TlsPartsTest, FilesAndMemoryStayBounded) {
  const PartsCase& c = GetParam();
  const CScopedEnv maxBytes("TARVEX_MAX_MESSAGE_BYTES", c.maxBytes);
  std::vector<std::string> steps = PopLogin("pop3s");
  steps.insert(steps.end(), {"<retr 1", ">" + c.reply});
  if (c.nParts == 0) {
    steps.push_back("*" + c.part);
  } else {
    steps.insert(steps.end(),
                 {"#" + std::to_string(c.nParts) + ":" + c.part, ">" + c.tail + ".\r\n", "<quit", ">+OK\r\n"});
  }
  CTlsFloodServer server(steps);
  const std::string address = server.At("pop3s");
  ASSERT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 1) << server.Errors();
  const fault::CResidentGrowth growth;
  CStopwatch watch;
  const std::string result = TakeText(RecvPopMailFiles(1));
  EXPECT_LT(watch.Seconds(), 10.0);
  // The address sanitizer keeps every block freed here in quarantine (the
  // tree, a thousand file writes): then the peak is the sum of it all.
  if (!kAddressSanitizer) {
    EXPECT_LT(growth.PeakKiB(), kMaxGrowthKiB);
  }
  const Lines paths = result.empty() ? Lines{} : SplitLines(result, "\r\n");
  EXPECT_EQ(paths.size(), c.nFiles);
  Lines stored;
  fault::ListFiles(Base() + "/MAIL", "", stored);
  fault::ListFiles(Base() + "/MAIL_TEMP", "", stored);
  EXPECT_EQ(stored.size(), c.nFiles);
  ASSERT_FALSE(m_status.Messages().empty());
  if (c.nFiles == 0) {
    EXPECT_EQ(m_status.Messages().back(), "メール取得失敗 No.1");
  } else {
    EXPECT_EQ(m_status.Messages().back(), c.lastLine.empty() ? "No.1 メール保存[" + paths[0] + "]" : c.lastLine);
  }
  EXPECT_EQ(g_popSucceeded, c.nFiles == 0 ? 0 : 1);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_LT(server.FloodedBytes(), 64 * kMiB) << "the client went on reading past the cap";
  EXPECT_EQ(server.Errors(), "");
}

const std::string kMultipart = "Subject: parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
const std::string kAttachmentPart = "--b\r\nContent-Disposition: attachment; filename=f.txt\r\n\r\nx\r\n";

INSTANTIATE_TEST_SUITE_P(
    Parts, TlsPartsTest,
    ::testing::Values(
        // Attachments of one byte: a thousand files, the rest of the parts
        // the parser reads counted, those past its limit not read.
        PartsCase{"ManyAttachments", "+OK\r\n" + kMultipart, kAttachmentPart, 20000, "--b--\r\n", nullptr, 1001,
                  "添付ファイル9000個を省略 No.1"},
        // A tree of bare parts, none of them a file.
        PartsCase{"ManyBareParts", "+OK\r\n" + kMultipart, "--b\r\n\r\nx\r\n", 100000, "--b--\r\n", nullptr, 1, ""},
        // Nested far past the depth the parser splits: below it the rest is
        // one part's content.
        PartsCase{"DeepNesting", "+OK\r\nSubject: deep\r\n",
                  "Content-Type: multipart/mixed; boundary=b%d\r\n\r\n--b%d\r\n", 100000, "\r\nx\r\n", nullptr, 1,
                  ""},
        // Parts without end meet the cap of the message before any file is
        // written.
        PartsCase{"EndlessPartsPastTheAnnouncedSize", "+OK 120 octets\r\n" + kMultipart, kAttachmentPart, 0, "",
                  nullptr, 0, ""},
        PartsCase{"EndlessPartsWithoutASize", "+OK\r\n" + kMultipart, kAttachmentPart, 0, "", "8388608", 0, ""}),
    [](const ::testing::TestParamInfo<PartsCase>& info) { return std::string(info.param.name); });

// --- SMTP

std::string Hello() { return "<EHLO " + MachineHelloName("127.0.0.1"); }

// Up to the switch to TLS, by scheme.
std::vector<std::string> SmtpStart(const std::string& scheme) {
  if (scheme == "smtps") return {"tls"};
  return {">220 hi\r\n", Hello(), ">250-test\r\n250 STARTTLS\r\n", "<STARTTLS", ">220 go\r\n", "tls"};
}

struct SmtpFloodCase {
  const char* name;
  const char* scheme;
  std::vector<std::string> steps;  // after the switch to TLS
  const char* lastLine;
};

void PrintTo(const SmtpFloodCase& c, std::ostream* os) { *os << c.name; }

class TlsSmtpFloodTest : public TlsFloodTest, public ::testing::WithParamInterface<SmtpFloodCase> {
 protected:
  TlsSmtpFloodTest() {
    m_strFile = m_scratch.File("note.txt");
    EXPECT_TRUE(Platform::WriteWholeFile(m_strFile, "hello"));
  }

  CTempDir m_scratch;
  std::string m_strFile;
};

TEST_P(TlsSmtpFloodTest, FloodEndsTheSessionAtItsCap) {
  const SmtpFloodCase& c = GetParam();
  std::vector<std::string> steps = SmtpStart(c.scheme);
  steps.insert(steps.end(), c.steps.begin(), c.steps.end());
  CTlsFloodServer server(steps);
  const std::string address = server.At(c.scheme);
  const fault::CResidentGrowth growth;
  CStopwatch watch;
  EXPECT_EQ(SendSMTPMailFile(0, address.c_str(), "from@example.com", "to@example.com", "", "", "", "subject",
                             m_strFile.c_str()),
            0);
  ExpectBounded(server, growth, watch);
  EXPECT_EQ(m_status.Messages(), (Lines{"SMTP[" + address + "] ログイン中...", c.lastLine}));
  EXPECT_EQ(g_smtpSucceeded, 0);
  EXPECT_EQ(LastTitle(), "失敗");
  ExpectNextReceivingJobWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Floods, TlsSmtpFloodTest,
    ::testing::Values(
        SmtpFloodCase{"SmtpsEndlessGreetingLine", "smtps", {">220 ", "*x"}, "SMTP ログイン失敗"},
        SmtpFloodCase{"SmtpsEndlessGreeting", "smtps", {"*220-more of the greeting\r\n"}, "SMTP ログイン失敗"},
        SmtpFloodCase{"SmtpsEndlessEhloReply", "smtps", {">220 hi\r\n", Hello(), "*250-tarvex.test\r\n"},
                      "SMTP ログイン失敗"},
        SmtpFloodCase{"SmtpsEndlessMailReply",
                      "smtps",
                      {">220 hi\r\n", Hello(), ">250-test\r\n250 OK\r\n", "<", "*250-sender\r\n"},
                      "SMTP [subject]メール送信中..."},
        // After the switch the greeting is not repeated: EHLO comes first.
        SmtpFloodCase{"SmtpStartTlsEndlessEhloReply", "smtp+starttls", {Hello(), "*250-tarvex.test\r\n"},
                      "SMTP ログイン失敗"},
        SmtpFloodCase{"SmtpStartTlsEndlessEhloLine", "smtp+starttls", {Hello(), ">250-", "*e"}, "SMTP ログイン失敗"},
        SmtpFloodCase{"SmtpStartTlsEndlessMailReply",
                      "smtp+starttls",
                      {Hello(), ">250-test\r\n250 OK\r\n", "<", "*250-sender\r\n"},
                      "SMTP [subject]メール送信中..."}),
    [](const ::testing::TestParamInfo<SmtpFloodCase>& info) { return std::string(info.param.name); });

TEST_F(TlsFloodTest, EndlessStartTlsReplyFailsTheSwitch) {
  CTlsFloodServer server({">220 hi\r\n", Hello(), ">250-test\r\n250 STARTTLS\r\n", "<STARTTLS", "*220-go on\r\n"});
  const std::string address = server.At("smtp+starttls");
  const fault::CResidentGrowth growth;
  CStopwatch watch;
  EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
  ExpectBounded(server, growth, watch);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "TLS接続失敗[接続が切れました]"}));
  EXPECT_EQ(g_smtpSucceeded, 0);
  DisConnectSmtpServer();
  ExpectNextReceivingJobWorks();
}

}  // namespace
