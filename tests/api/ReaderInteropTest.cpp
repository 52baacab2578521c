// Mail as standard readers get it: each case goes through SendSmtpMail to
// the private SMTP server, and the delivered message is read the way other
// mail programs read it: its structure, attachment name and bytes by
// Python's email package (policy.default), its text (body and subject) by
// the WHATWG decoders of Node. Every case arrives exact, or is refused with
// a status line and 0 and nothing is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "smtp/SmtpSession.h"
#include "support/InstantSleepClock.h"
#include "support/RecordingBackend.h"
#include "support/SmtpTestServer.h"
#include "support/StatusCapture.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

struct InteropCase {
  const char* name;
  std::string strSubject;     // Shift_JIS
  std::string strBody;        // Shift_JIS, as a Linux host passes it
  std::string strFileName;    // Shift_JIS; empty: no attachment
  std::string strFileBytes;
  const char* refusal;        // the status line when the mail must be refused
};

class ReaderInteropTest : public testing::TestWithParam<InteropCase> {
 protected:
  ReaderInteropTest() : m_home(true) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    RecordingLog().Clear();
  }
  ~ReaderInteropTest() override {
    g_smtpSession.Close();
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }

  // Node's reading of each (label, bytes), as UTF-8.
  std::vector<std::string> Decode(const std::vector<std::pair<std::string, std::string>>& texts) {
    const std::string input = m_scratch.File("texts.txt");
    {
      std::ofstream file(input, std::ios::binary | std::ios::trunc);
      for (const auto& [label, bytes] : texts) file << label << " " << Hex(bytes) << "\n";
    }
    const std::string script = std::string(TARVEX_SOURCE_DIR) + "/tests/api/reader_text.js";
    const SubprocessResult run = RunSubprocess({"/usr/bin/node", script, input});
    EXPECT_EQ(run.nExitCode, 0) << run.strStderr;
    std::vector<std::string> out;
    std::istringstream lines(run.strStdout);
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }

  CTempDir m_home;
  CTempDir m_scratch;
  CInstantSleepClock m_clock;
  CStatusCapture m_status;
};

TEST_P(ReaderInteropTest, ArrivesExactOrIsRefused) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "nodejs is not installed (scripts/install-deps)";
  const InteropCase& c = GetParam();
  CSmtpTestServer server;
  std::string path;
  if (!c.strFileName.empty()) {
    path = m_scratch.File(c.strFileName);
    std::ofstream(path, std::ios::binary) << c.strFileBytes;
  }
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  const int32_t result = SendSmtpMail("a@example.com", "b@example.com", c.strSubject.c_str(), c.strBody.c_str(),
                                      path.c_str());
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  if (c.refusal != nullptr) {
    EXPECT_EQ(result, 0);
    const std::vector<std::string> messages = m_status.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.refusal), messages.end())
        << testing::PrintToString(messages);
    EXPECT_EQ(server.ReceivedCount(), 0u);
    return;
  }
  ASSERT_EQ(result, 1);
  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 1u);
  for (const std::string& line : {mails[0].strMessage}) {
    // The protocol's limits: CR LF line ends only, lines within 998 bytes.
    size_t start = 0;
    for (size_t lf = line.find('\n'); lf != std::string::npos; start = lf + 1, lf = line.find('\n', start)) {
      ASSERT_TRUE(lf > 0 && line[lf - 1] == '\r') << "bare LF at " << lf;
      ASSERT_LE(lf - 1 - start, 998u);
    }
  }

  const SubprocessResult read = RunSubprocess(
      {"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/api/read_delivered_mail.py", mails[0].strPath});
  ASSERT_EQ(read.nExitCode, 0) << read.strStderr;
  std::map<std::string, std::string> got;
  std::vector<std::string> words;
  std::istringstream lines(read.strStdout);
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.find(' ');
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (line.substr(0, blank) == "subjectword") words.push_back(value);
    got[line.substr(0, blank)] = value;
  }
  const auto bytes = [](const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  };
  EXPECT_EQ(got["defects"], "0");
  EXPECT_EQ(got["parts"], c.strFileName.empty() ? "1" : "2");

  // The text as the host wrote it, line ends as LF.
  std::string body;
  for (size_t i = 0; i < c.strBody.size(); ++i) {
    if (c.strBody[i] == '\r' && i + 1 < c.strBody.size() && c.strBody[i + 1] == '\n') continue;
    body += c.strBody[i] == '\r' ? '\n' : c.strBody[i];
  }
  // The wire's last line end belongs to the mail, not to the text.
  std::string sentBody = bytes(got["body"]);
  if (c.strFileName.empty() && !sentBody.empty() && sentBody.back() == '\n') sentBody.pop_back();
  std::vector<std::pair<std::string, std::string>> toDecode = {{"shift_jis-full", c.strSubject},
                                                               {got["format"] == "flowed-delsp" ? "iso-2022-jp+flowed-delsp" : "iso-2022-jp", sentBody},
                                                               {"shift_jis-full", body},
                                                               {"shift_jis", c.strFileName}};
  for (const std::string& word : words) toDecode.push_back({"iso-2022-jp", bytes(word)});
  const std::vector<std::string> texts = Decode(toDecode);
  ASSERT_EQ(texts.size(), 4 + words.size());
  std::string subject;
  for (size_t i = 4; i < texts.size(); ++i) subject += texts[i];
  EXPECT_EQ(subject, texts[0]) << "subject";
  EXPECT_EQ(texts[1], texts[2]) << "body";
  // Soft breaks only where a line was too long for the protocol.
  const bool bTooLong = c.strBody.size() > 998 && body.find('\n') > 998;
  EXPECT_EQ(got["format"], bTooLong ? "flowed-delsp" : "fixed");
  if (!c.strFileName.empty()) {
    // The name exactly as written, half-width katakana and all.
    EXPECT_EQ(got["filename"], texts[3]);
    EXPECT_EQ(bytes(got["file"]), c.strFileBytes);
  }
}

const std::string kLong = Repeat("長い行です、", 120) + "http://example.com/" + Repeat("p", 300);

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderInteropTest,
    testing::Values(
        InteropCase{"PlainJapanese", "会議の件", "お世話になります。\n資料です。\n", "", "", nullptr},
        // After Japanese text a backslash and a tilde are still themselves.
        InteropCase{"BackslashAndTilde", "パス C:\\temp ~", "場所は C:\\temp\\~user です。\n", "", "", nullptr},
        InteropCase{"HalfWidthKatakana", "ｶﾀｶﾅ", "ﾃｽﾄ ｶﾞｷﾞﾊﾟ｡\n", "", "", nullptr},
        InteropCase{"IbmExtensions", "髙﨑", "髙橋さん、﨑、ⅰⅱ、￢∵\n", "", "", nullptr},
        InteropCase{"NecRows", "①㈱", "①②Ⅰ㈱№\n", "", "", nullptr},
        InteropCase{"LineEndsOfEveryKind", "行末", "一\r\n二\n三\r四", "", "", nullptr},
        InteropCase{"LongLineAndUrl", "長い行", kLong + "\n短い行\n", "", "", nullptr},
        InteropCase{"LongSubject", Repeat("件名", 400), "x\n", "", "", nullptr},
        InteropCase{"JapaneseFileName", "添付", "添付します。\n", "請求書 ｶﾅ \"案\".txt", "a,b\r\nc\n", nullptr},
        InteropCase{"AsciiFileName", "添付", "x\n", "report.pdf", std::string("%PDF\0\x01\xff", 7), nullptr},
        InteropCase{"UserDefinedInBody", "件名", "外字\xf0\x40です\n", "", "", "本文に変換できない文字があるため送信しません。"},
        InteropCase{"LoneLeadInSubject", "件\x82", "x\n", "", "", "件名に変換できない文字があるため送信しません。"}),
    [](const testing::TestParamInfo<InteropCase>& info) { return std::string(info.param.name); });

}  // namespace
