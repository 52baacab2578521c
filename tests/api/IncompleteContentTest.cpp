// Base64 content with more base64 data after its padding (two encodings
// run together, a body pasted after another) is as incomplete as one cut
// inside a group: the file is not stored, an earlier one of its name stays,
// the message file is stored as it came. Blanks and line ends after the
// padding, and the POP3 end-of-data line, are no data. Through the exports,
// against scripted servers.
#include <algorithm>
#include <string>

#include "FaultSupport.h"
#include "api/ConnectionState.h"
#include "codec/Base64.h"
#include "platform/FileSystem.h"

namespace {

std::string Base64Lines(std::string_view bytes) {
  std::string lines;
  Codec::AppendBase64(lines, bytes, 76, true);
  return lines;
}

// The RETR reply of a single-part file mail whose base64 body is 'body'.
std::string FileMailReply(const std::string& body) {
  return "+OK\r\nSubject: pasted\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         body + ".\r\n";
}

void ServeMessage(CScriptedServer& server, const std::string& reply) {
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
  server.ExpectLine("retr 1").Send(reply).ExpectLine("quit").Send("+OK\r\n").Close();
}

// 'stored' is the file's content, or empty when the body is incomplete.
struct BodyCase {
  const char* label;
  std::string body;
  std::string stored;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.label; }

// A whole number of groups: no padding.
const std::string kFirst(4998, 'a');
const std::string kSecond = "the second file";

class IncompleteContentTest : public fault::CJobTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(IncompleteContentTest, DataAfterThePaddingIsNotStored) {
  const BodyCase& c = GetParam();
  CScriptedServer server;
  ServeMessage(server, FileMailReply(c.body));
  server.Start();
  const std::string stored = Base() + "/MAIL_TEMP/data.bin";
  ASSERT_TRUE(Platform::CreateFolder(Base() + "/MAIL_TEMP"));
  ASSERT_TRUE(Platform::WriteWholeFile(stored, "older"));
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);

  const std::string path = TakeText(RecvPopMailFile(1));
  EXPECT_NE(ReadFileOrEmpty(Base() + "/MAIL/pasted.eml").find(c.body), std::string::npos);
  if (c.stored.empty()) {
    EXPECT_EQ(path, "");
    EXPECT_EQ(m_status.Messages().back(), "添付ファイル不完全 No.1");
    EXPECT_EQ(g_popSucceeded, 0);
    EXPECT_EQ(ReadFileOrEmpty(stored), "older");
  } else {
    EXPECT_EQ(path, stored);
    EXPECT_TRUE(ReadFileOrEmpty(stored) == c.stored);
    EXPECT_EQ(g_popSucceeded, 1);
  }
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), c.stored.empty() ? "失敗" : "成功");
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, IncompleteContentTest,
    ::testing::Values(
        BodyCase{"TwoEncodingsRunTogether", "QUJD\r\nRA==\r\nRUZH\r\n", ""},
        BodyCase{"PastedAfterAnEmptyLine", Base64Lines(kFirst.substr(0, 4997)) + "\r\n" + Base64Lines(kSecond), ""},
        BodyCase{"PastedOnThePaddedLine", "QUJDRA==" + Base64Lines(kSecond), ""},
        BodyCase{"PaddingOnly", "QUJDRA==\r\n", "ABCD"},
        BodyCase{"BlanksAfterThePadding", "QUJDRA== \t\r\n\r\n", "ABCD"},
        BodyCase{"WholeGroupsFollowedByMore", Base64Lines(kFirst) + Base64Lines(kSecond), kFirst + kSecond}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.label); });

// In a multipart mail only the part with data after its padding is left
// out; the others are stored.
class IncompletePartsTest : public fault::CJobTest {};

TEST_F(IncompletePartsTest, DataAfterThePaddingLeavesOutThatPartOnly) {
  const std::string reply =
      "+OK\r\nSubject: parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Disposition: attachment; filename=pasted.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "b2s=\r\nb2s=\r\n"
      "--b\r\nContent-Disposition: attachment; filename=whole.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "b2s=\r\n"
      "--b--\r\n.\r\n";
  CScriptedServer server;
  ServeMessage(server, reply);
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  const std::string mail = Base() + "/MAIL/parts.eml";
  const std::string whole = Base() + "/MAIL_TEMP/whole.bin";
  EXPECT_EQ(TakeText(RecvPopMailFiles(1)), mail + "\r\n" + whole);
  EXPECT_EQ(ReadFileOrEmpty(whole), "ok");
  EXPECT_FALSE(Platform::FileExists(Base() + "/MAIL_TEMP/pasted.bin"));
  const fault::Lines lines = m_status.Messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "添付ファイル不完全[pasted.bin] No.1"), lines.end());
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
}

}  // namespace
