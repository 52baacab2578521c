// Servers that flood, lie about counts and codes, or put control
// characters into what the library reports: through the exports, against
// scripted servers that stop by themselves. Every call ends at once with
// its failure line, memory stays bounded, and the next job works.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "FaultSupport.h"
#include "api/ConnectionState.h"
#include "platform/FileSystem.h"

namespace {

using fault::CStopwatch;
using fault::kFloodBytes;
using fault::kMaxGrowthKiB;
using fault::kMiB;
using fault::Lines;


// Queues the greeting and a login up to the accepted password. The caller adds the exchange under
// test behind it and starts the server last.
void LoginScript(CScriptedServer& server) {
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
}

using fault::PopStage;

// One flood: 'head' is sent once, then 'unit' is repeated up to kFloodBytes. 'stage' picks both
// the point in the session where the flood begins and the results RunPopFloodJob expects.
struct PopFloodCase {
  const char* name;
  PopStage stage;
  std::string head;      // the start of the reply
  std::string unit;      // then this, over and over
  const char* maxBytes;  // TARVEX_MAX_MESSAGE_BYTES, or null
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const PopFloodCase& c, std::ostream* os) { *os << c.name; }

class HostilePopTest : public fault::CJobTest {
 protected:
  // The environment belongs to the whole process, so the variable is cleared here as well: a
  // failed ASSERT leaves the test body early, and later tests must not inherit the lowered
  // maximum.
  ~HostilePopTest() override { ::unsetenv("TARVEX_MAX_MESSAGE_BYTES"); }
};

class PopFloodTest : public HostilePopTest, public ::testing::WithParamInterface<PopFloodCase> {};

TEST_P(PopFloodTest, FloodEndsTheCommandAtItsCap) {
  const PopFloodCase& c = GetParam();
  if (c.maxBytes != nullptr) ::setenv("TARVEX_MAX_MESSAGE_BYTES", c.maxBytes, 1);
  CScriptedServer server;
  // A flooded greeting comes before the client has said anything, so no line is awaited first. In
  // the other stages the server reads the command and floods its reply.
  if (c.stage == PopStage::kGreeting) {
    server.Send(c.head);
  } else if (c.stage == PopStage::kUser) {
    server.Send("+OK\r\n").ExpectLine("user alice").Send(c.head);
  } else {
    LoginScript(server);
    server.ExpectLine(c.stage == PopStage::kTop ? "top 1 1" : "retr 1").Send(c.head);
  }
  server.Flood(c.unit, kFloodBytes);
  server.Start();

  // The baseline is taken after the script and its strings are built, so they do not count as
  // growth of the client.
  const fault::CResidentGrowth growth;
  CStopwatch watch;
  EXPECT_EQ(m_status.Messages(), fault::RunPopFloodJob(server.Address(), c.stage));
  // Real time: the stopwatch reads the monotonic clock, not the clock the fixture installs, so a
  // long wait in the client cannot hide here.
  EXPECT_LT(watch.Seconds(), 10.0);
  EXPECT_LT(growth.PeakKiB(), kMaxGrowthKiB);
  // The memory bound alone would also pass a client that reads all 512 MiB and throws them away.
  // This one shows that it stopped reading.
  EXPECT_LT(server.FloodedBytes(), 64 * kMiB) << "the client went on reading past the cap";
  EXPECT_EQ(g_popSucceeded, 0);
  // Closing returns 1 even after a failed job. The failure shows in g_popSucceeded and in the
  // closing title.
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
  ::unsetenv("TARVEX_MAX_MESSAGE_BYTES");
  // Must follow the checks of the status lines, because it clears them. The maximum is back at its
  // default by now.
  ExpectNextReceivingJobWorks();
}

// The units cover both shapes of flood: endless complete lines, and one line that never ends,
// which a cap counted only at line ends would miss. The lowered maximum of 8388608 bytes is 8 MiB,
// well below the 64 MiB allowed for growth.
INSTANTIATE_TEST_SUITE_P(
    Floods, PopFloodTest,
    ::testing::Values(PopFloodCase{"EndlessGreeting", PopStage::kGreeting, "+OK ", "g", nullptr},
                      PopFloodCase{"EndlessUserReply", PopStage::kUser, "+OK ", "u", nullptr},
                      PopFloodCase{"EndlessTop", PopStage::kTop, "+OK\r\n", "X-Header: flood\r\n", nullptr},
                      PopFloodCase{"RetrPastItsAnnouncedSize", PopStage::kRetr, "+OK 120 octets\r\n",
                                   "a line of the message\r\n", nullptr},
                      PopFloodCase{"RetrOfOneEndlessLine", PopStage::kRetr, "+OK 120 octets\r\n", "m", nullptr},
                      // Without an announced size the lowered maximum holds.
                      PopFloodCase{"RetrWithoutASize", PopStage::kRetr, "+OK\r\n", "a line of the message\r\n",
                                   "8388608"}),
    [](const ::testing::TestParamInfo<PopFloodCase>& info) { return std::string(info.param.name); });

TEST_F(HostilePopTest, MessageUpToItsCapIsTaken) {
  // Twice the announced size is still a message, and the lowered maximum
  // is a maximum, not a floor.
  ::setenv("TARVEX_MAX_MESSAGE_BYTES", "300000", 1);
  const std::string body(200000, 'b');
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("retr 1").Send("+OK 100000 octets\r\n\r\n" + body + "\r\n.\r\n");
  // 400000 body bytes with no announced size, against a maximum of 300000: this one has to fail.
  server.ExpectLine("retr 2").Send("+OK\r\n\r\n" + body + body + "\r\n.\r\n");
  server.ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  // The 5 extra bytes are the line end after the body (2) and the end-of-data line (3). The status
  // line and the empty line that ends the headers are not part of the text.
  EXPECT_EQ(TakeText(RecvPopMail(1)).size(), body.size() + 5);
  EXPECT_EQ(TakeText(RecvPopMail(2)), "");
  EXPECT_EQ(m_status.Messages().back(), "メール取得失敗 No.2");
  EXPECT_EQ(DisConnectPopServer(), 1);
}

#if defined(__SANITIZE_ADDRESS__)
// A constant rather than an #if around the test: the test is compiled in either build and reports
// itself as skipped.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space in use now, in bytes.
size_t AddressSpaceBytes() {
  size_t pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The first field of statm counts pages: 25600 pages of 4096 bytes are 100 MiB. If the file
  // cannot be read, the result is 0.
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Lowers the address-space limit for its lifetime.
class CAddressSpaceLimit {
 public:
  explicit CAddressSpaceLimit(size_t bytes) {
    ::getrlimit(RLIMIT_AS, &m_old);
    rlimit limit = m_old;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    m_bSet = ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~CAddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }
  bool IsSet() const { return m_bSet; }

 private:
  rlimit m_old{};
  bool m_bSet = false;
};

TEST_F(HostilePopTest, MemoryRunningOutGivesTheFailureLine) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs its own address space";
  // A message that announces 1 GB and keeps coming, with room for a few
  // hundred MiB only: the growing reply meets bad_alloc.
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("retr 1").Send("+OK 1000000000 octets\r\n").Flood("a line of the message\r\n", kFloodBytes);
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  std::string content = "unset";
  {
    // The limit covers this one command: the server is started and the login done before it. The
    // end of the block lifts it, also when the ASSERT leaves early, before the checks and the next
    // job need memory.
    CAddressSpaceLimit limit(AddressSpaceBytes() + 200 * kMiB);
    ASSERT_TRUE(limit.IsSet());
    content = TakeText(RecvPopMail(1));
  }
  EXPECT_EQ(content, "");
  // Given up when memory ran out, not at the end of the flood.
  EXPECT_LT(server.FloodedBytes(), 300 * kMiB);
  EXPECT_EQ(m_status.Messages().back(), "メール取得失敗 No.1");
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_EQ(DisConnectPopServer(), 1);
  ExpectNextReceivingJobWorks();
}

// A failed count also returns 0, so 'count' alone cannot tell a failure from an empty mailbox.
// 'bFails' says whether the failure line must appear.
struct StatCase {
  const char* name;
  std::string reply;
  int32_t count;
  bool bFails;
};

void PrintTo(const StatCase& c, std::ostream* os) { *os << c.name; }

class StatCountTest : public HostilePopTest, public ::testing::WithParamInterface<StatCase> {};

TEST_P(StatCountTest, CountIsRightOrAFailure) {
  const StatCase& c = GetParam();
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("stat").Send(c.reply).ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(RecvPopCount(), c.count);
  // Compares two truth values: the failure line must be there in a failing case and must be absent
  // in a good one.
  EXPECT_EQ(m_status.Messages().back() == "ステータス取得失敗", c.bFails);
  EXPECT_EQ(g_popSucceeded, c.bFails ? 0 : 1);
  EXPECT_EQ(DisConnectPopServer(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, StatCountTest,
    ::testing::Values(StatCase{"Plain", "+OK 3 120\r\n", 3, false},
                      StatCase{"Largest", "+OK 2147483647 120\r\n", 2147483647, false},
                      StatCase{"PastInt32", "+OK 2147483648 120\r\n", 0, true},
                      StatCase{"PastUint32", "+OK 4294967297 120\r\n", 0, true},
                      StatCase{"PastInt64", "+OK 99999999999999999999 120\r\n", 0, true},
                      StatCase{"Negative", "+OK -5 120\r\n", 0, true},
                      // A reply without its count is no empty mailbox.
                      StatCase{"NoCount", "+OK\r\n", 0, true},
                      StatCase{"WordForCount", "+OK abc 100\r\n", 0, true},
                      StatCase{"QuotedWord", "+OK \"x\" 100\r\n", 0, true},
                      StatCase{"DigitsThenLetters", "+OK 12abc 100\r\n", 12, false}),
    [](const ::testing::TestParamInfo<StatCase>& info) { return std::string(info.param.name); });

// An id answered for another message, or with bytes no id has, is a
// failure with its line, not an id (nor a silent empty one); the job goes
// on.
TEST_F(HostilePopTest, UniqueIdsForAnotherMessageFail) {
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("uidl 1").Send("+OK 2 id-of-2\r\n");
  server.ExpectLine("uidl 1").Send("+OK 1 id\x01of-1\r\n");
  server.ExpectLine("uidl 1").Send("+OK 1 id-of-1\r\n");
  server.ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(TakeText(RecvPopUidl(1)), "");
  EXPECT_EQ(m_status.Messages().back(), "UIDL取得失敗 No.1");
  EXPECT_EQ(TakeText(RecvPopUidl(1)), "");
  EXPECT_EQ(m_status.Messages().back(), "UIDL取得失敗 No.1");
  EXPECT_EQ(TakeText(RecvPopUidl(1)), "id-of-1");
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_TRUE(server.Errors().empty()) << server.Errors().front();
}

TEST_F(HostilePopTest, ControlCharactersNeverReachTheStatusLines) {
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("top 1 1")
      .Send("+OK\r\nSubject: a\x1b]0;title\x07\rb\x1b$B%F\x1b(B\r\n\r\n.\r\n")
      .ExpectLine("quit")
      .Send("+OK\r\n")
      .Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  // The host gets the subject as it came; the lines show it defused, and
  // an ISO-2022-JP subject still reads as one.
  EXPECT_EQ(TakeText(RecvPopSubject(1)), "a\x1b]0;title\x07\rb\x1b$B%F\x1b(B");
  // ESC before ']', BEL and the bare CR each become one underscore. The sequences ESC $ B and ESC
  // ( B, which switch the character set, are kept.
  EXPECT_EQ(m_status.Messages().back(), "メール[a_]0;title__b\x1b$B%F\x1b(B]");
  EXPECT_EQ(DisConnectPopServer(), 1);
  // One record per line in the log.
  Lines files;
  fault::ListFiles(Base() + "/MAILLOG", "", files);
  // An ASSERT, because files[0] is read next.
  ASSERT_EQ(files.size(), 1u);
  const std::string log = ReadFileOrEmpty(Base() + "/MAILLOG/" + files[0]);
  EXPECT_NE(log.find("メール[a_]0;title__b"), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
  // Each record's end holds exactly one CR, so the two counts agree only if no CR stands
  // elsewhere. "a\r\nb\rc\r\n" would give 2 records but 3 CRs.
  size_t records = 0;
  for (size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++records;
  size_t crs = 0;
  for (char ch : log) crs += ch == '\r';
  EXPECT_EQ(crs, records) << "a CR outside a record's end";
}

// --- SMTP

const std::vector<std::string> kSmtpReplies = {"220 ready\r\n", "250-tarvex.test\r\n250 OK\r\n", "250 sender ok\r\n",
                                               "250 rcpt ok\r\n", "354 go ahead\r\n", "250 queued\r\n",
                                               "221 bye\r\n"};

class HostileSmtpTest : public fault::CJobTest {
 protected:
  HostileSmtpTest() {
    // The file to send lives in a temporary folder of its own, apart from the job's base folder.
    m_strFile = m_scratch.File("note.txt");
    EXPECT_TRUE(Platform::WriteWholeFile(m_strFile, "hello"));
  }

  int32_t SendFile(const std::string& host) {
    // Cleared on each call, so that a test can compare all lines of this one job or send several
    // times in a loop.
    m_status.Clear();
    return SendSMTPMailFile(0, host.c_str(), "from@example.com", "to@example.com", "", "", "", "subject",
                            m_strFile.c_str());
  }

  CTempDir m_scratch;
  std::string m_strFile;
};

struct SmtpFloodCase {
  const char* name;
  size_t afterReply;  // the flood replaces the reply with this index
  std::string head;
  std::string unit;
  const char* lastLine;
};

void PrintTo(const SmtpFloodCase& c, std::ostream* os) { *os << c.name; }

class SmtpFloodTest : public HostileSmtpTest, public ::testing::WithParamInterface<SmtpFloodCase> {};

TEST_P(SmtpFloodTest, FloodEndsTheSessionAtItsCap) {
  const SmtpFloodCase& c = GetParam();
  CScriptedServer server;
  // The server speaks first, so nothing is read before reply 0; each later reply answers one line
  // of the client. With afterReply 2 the script greets, reads a line, sends the EHLO reply, reads
  // the next line and floods in place of the MAIL reply.
  for (size_t i = 0; i < c.afterReply; ++i) {
    if (i > 0) server.ExpectLine();
    server.Send(kSmtpReplies[i]);
  }
  if (c.afterReply > 0) server.ExpectLine();
  server.Send(c.head).Flood(c.unit, kFloodBytes);
  server.Start();
  const fault::CResidentGrowth growth;
  CStopwatch watch;
  EXPECT_EQ(SendFile(server.Address()), 0);
  EXPECT_LT(watch.Seconds(), 10.0);
  EXPECT_LT(growth.PeakKiB(), kMaxGrowthKiB);
  EXPECT_LT(server.FloodedBytes(), 64 * kMiB) << "the client went on reading past the cap";
  Lines expected{"SMTP[" + server.Address() + "] ログイン中..."};
  // The whole list is compared, so nothing may be reported after this line. Past the login it is
  // only the progress line: the failure then shows in the result 0 and the title.
  expected.push_back(c.lastLine);
  EXPECT_EQ(m_status.Messages(), expected);
  EXPECT_EQ(LastTitle(), "失敗");
  ExpectNextReceivingJobWorks();
}

// "220 " followed by x never ends its line, while "220-" lines are complete but always announce
// another one. The cap must hold for a single line and for a whole reply.
INSTANTIATE_TEST_SUITE_P(
    Floods, SmtpFloodTest,
    ::testing::Values(SmtpFloodCase{"EndlessGreetingLine", 0, "220 ", "x", "SMTP ログイン失敗"},
                      SmtpFloodCase{"EndlessGreeting", 0, "", "220-more of the greeting\r\n", "SMTP ログイン失敗"},
                      SmtpFloodCase{"EndlessEhloReply", 1, "", "250-tarvex.test\r\n", "SMTP ログイン失敗"},
                      SmtpFloodCase{"EndlessMailReply", 2, "", "250-sender\r\n", "SMTP [subject]メール送信中..."},
                      // Whole replies nobody asked for, without pause: the
                      // drain before MAIL gives up at once.
                      SmtpFloodCase{"EndlessUnaskedReplies", 1, "250-tarvex.test\r\n250 OK\r\n", "250 unasked\r\n",
                                    "SMTP [subject]メール送信中..."}),
    [](const ::testing::TestParamInfo<SmtpFloodCase>& info) { return std::string(info.param.name); });

TEST_F(HostileSmtpTest, FourDigitCodeIsNoAcceptance) {
  // Both replies begin with 250, so a check of the first three characters alone would report the
  // message as sent.
  for (const std::string& reply : {std::string("2500 nonsense\r\n"), std::string("250OK\r\n")}) {
    SCOPED_TRACE(reply);
    CScriptedServer server;
    // Replies 0 to 4 carry the session up to the go-ahead for the data. The odd reply then takes
    // the place of "250 queued", and reply 6 answers QUIT.
    for (size_t i = 0; i < 5; ++i) {
      if (i > 0) server.ExpectLine();
      server.Send(kSmtpReplies[i]);
    }
    server.ReadUntilLine(".").Send(reply).ExpectLine("QUIT").Send(kSmtpReplies[6]).Close();
    server.Start();
    EXPECT_EQ(SendFile(server.Address()), 0);
    for (const std::string& line : m_status.Messages()) EXPECT_NE(line, "SMTP 送信完了");
    EXPECT_EQ(LastTitle(), "失敗");
  }
}

}  // namespace
