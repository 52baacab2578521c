// A mail whose attachment is read as it goes out: the bytes after DATA are
// those of the text composed in one piece (on the same test clock, so the
// Date and the boundaries agree), the pieces and progress are told as for
// that text, and a file that stops being readable half way never lets the
// server take the mail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "SessionTestSupport.h"
#include "smtp/SmtpMessage.h"
#include "support/TempDir.h"
#include "ui/TransferProgress.h"

namespace {

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The two forms the exports send: the file as the whole body of a
// single-part mail, and a text with the file attached (multipart).
void FillMessage(CSmtpMessage& message, const std::string& path, bool bWithText) {
  message.m_strSender = "a@example.com";
  message.m_strTo = "b@example.com";
  message.m_strSubject = "file";
  if (bWithText) {
    CSmtpMsgPart text("see the file\r\n", "text/plain", "iso-2022-jp");
    message.AddBody(text);
  }
  CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
  attachment.SetContent(path);
  message.AddAttachment(attachment);
  message.m_strMessageId = "1.2.3@example.com";
}

// The whole text, composed in one piece at the harness's time.
std::string WholeText(const std::string& path, bool bWithText) {
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  CSmtpMessage message;
  FillMessage(message, path, bWithText);
  std::string text;
  EXPECT_TRUE(message.Compose(text));
  return text;
}

Steps Transaction(const std::string& text, const char* pszTextReply) {
  Steps steps = Join({Opening(), {{"MAIL FROM: <a@example.com>\r\n", "250 ok\r\n"},
                                  {"RCPT TO: <b@example.com>\r\n", "250 ok\r\n"},
                                  {"DATA\r\n", "354 go on\r\n"}}});
  steps.push_back({text, pszTextReply});
  return steps;
}

class CRecordingListener final : public ITransferListener {
 public:
  void OnTransferProgress(int64_t nDone, int64_t nTotal) override {
    m_nLastDone = nDone;
    m_nTotal = nTotal;
  }
  int64_t m_nLastDone = -1;
  int64_t m_nTotal = -1;
};

// Around the 57 bytes of a line, the 48 KiB read at a time (the first of
// them while composing) and the 64 KiB made before they are handed on.
constexpr size_t kRead = CComposedFile::kReadBytes;
const size_t kSizes[] = {0, 1, 2, 3, 56, 57, 58, 114, 1000, kRead - 1, kRead, kRead + 1, kRead + 57,
                         2 * kRead + 5, 65536, 3 * 1024 * 1024 + 7};

class SessionStreamedDataTest : public testing::TestWithParam<bool> {};

TEST_P(SessionStreamedDataTest, SendsTheBytesOfTheWholeText) {
  const bool bWithText = GetParam();
  CTempDir dir;
  for (const size_t size : kSizes) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    const std::string path = dir.File("data.bin");
    WriteFile(path, RandomBytes(size, static_cast<uint32_t>(size)));
    const std::string text = WholeText(path, bWithText) + "\r\n.\r\n";

    CSessionHarness h(Join({Transaction(text, "250 queued\r\n"), {QuitStep()}}), {});
    CTransferProgress progress;
    CRecordingListener listener;
    progress.SetListener(&listener);
    h.m_session.SetTransferProgress(&progress);
    ASSERT_EQ(h.Connect(), 1);
    CSmtpMessage message;
    FillMessage(message, path, bWithText);
    EXPECT_EQ(h.m_session.SendMessage(message), 0);
    EXPECT_EQ(h.m_session.UnreadFile(), "");
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());

    // OnProgress after every 1024 bytes of the text and at its end.
    std::vector<HookCall> expected;
    if (text.size() > CSmtpSession::kChunkBytes) {
      for (size_t sent = 0; sent < text.size();) {
        sent = std::min(sent + CSmtpSession::kChunkBytes, text.size());
        expected.push_back({"progress", static_cast<int>(sent), std::to_string(text.size())});
      }
    }
    EXPECT_EQ(h.m_session.m_calls, expected);
    // The composed size, known before the first byte goes out.
    const int64_t composed = static_cast<int64_t>(text.size()) - 3;
    EXPECT_EQ(listener.m_nTotal, composed);
    EXPECT_EQ(listener.m_nLastDone, composed);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, SessionStreamedDataTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FileAttachedToText" : "FileAsTheBody");
                         });

// A session that, after 'm_nAfterPieces' pieces of the text, either cuts
// the file short (as a writer truncating it would) or stops the text.
class CInterruptingSession final : public CRecordingSession {
 public:
  int OnProgress(const char* pszCommand, uint32_t nSent, uint32_t nTotal) override {
    CRecordingSession::OnProgress(pszCommand, nSent, nTotal);
    if (++m_nPieces != m_nAfterPieces) return 1;
    if (m_bStop) return 0;
    std::filesystem::resize_file(m_strPath, m_nKeepBytes);
    return 1;
  }
  std::string m_strPath;
  int m_nAfterPieces = 0;
  int m_nPieces = 0;
  bool m_bStop = false;
  uintmax_t m_nKeepBytes = 0;
};

struct InterruptCase {
  const char* name;
  int nAfterPieces;
  bool bStop;
  uintmax_t nKeepBytes;    // what is left of the file when it is cut
  bool bChannelOpen;       // a stop lets the server see the connection still open
  bool bUnread;            // the session names the file
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class SessionStreamedDataInterruptTest : public testing::TestWithParam<InterruptCase> {};

TEST_P(SessionStreamedDataInterruptTest, NeverEndsTheDataOfAnIncompleteText) {
  const InterruptCase& c = GetParam();
  CTempDir dir;
  const std::string path = dir.File("data.bin");
  WriteFile(path, RandomBytes(400000, 7));
  const std::string text = WholeText(path, false) + "\r\n.\r\n";

  // The server reads what comes and never answers it.
  Steps steps = Transaction(text, "");
  CSessionHarness h(steps, {});
  h.m_bServerCloses = true;
  CInterruptingSession session;
  session.SetConnector(&h);
  session.m_strPath = path;
  session.m_nAfterPieces = c.nAfterPieces;
  session.m_bStop = c.bStop;
  session.m_nKeepBytes = c.nKeepBytes;
  ASSERT_EQ(session.Connect("mail.example.com", 25), 1);
  CSmtpMessage message;
  FillMessage(message, path, false);
  EXPECT_EQ(session.SendMessage(message), -1);
  EXPECT_EQ(session.UnreadFile(), c.bUnread ? path : "");
  EXPECT_EQ(session.m_bReady, 0);
  EXPECT_EQ(session.IsConnected(), c.bChannelOpen);

  const std::string& sent = h.Channel().m_strSent;
  const std::string before = ClientBytes(Join({Opening(), {{"MAIL FROM: <a@example.com>\r\n", ""},
                                                           {"RCPT TO: <b@example.com>\r\n", ""},
                                                           {"DATA\r\n", ""}}}));
  ASSERT_GE(sent.size(), before.size());
  const std::string data = sent.substr(before.size());
  // A stop sends what went before it; a cut file what was made of it, and
  // never the end of the data.
  EXPECT_EQ(data, text.substr(0, data.size()));
  EXPECT_LT(data.size(), text.size() - 3);
  if (c.bStop) {
    EXPECT_EQ(data.size(), static_cast<size_t>(c.nAfterPieces) * CSmtpSession::kChunkBytes);
  }
  session.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, SessionStreamedDataInterruptTest,
    testing::Values(
        // Cut to nothing after the first piece, while the first 48 KiB read
        // when composing are still being sent.
        InterruptCase{"FileEmptiedEarly", 1, false, 0, false, true},
        // Cut in the middle of what is left to read.
        InterruptCase{"FileCutHalfWay", 100, false, 200000, false, true},
        InterruptCase{"StoppedByProgress", 70, true, 0, true, false}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

}  // namespace
