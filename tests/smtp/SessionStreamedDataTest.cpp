// A mail whose attachment is read as it goes out: the bytes after DATA are
// those of the text composed in one piece (on the same test clock, so the
// Date and the boundaries agree), dot-stuffed; they go out in the pieces
// and with the progress of that text, and a file that stops being readable
// half way, or a send the host calls off, never lets the server take the
// mail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "SessionTestSupport.h"
#include "mime/ComposedText.h"
#include "mime/SmtpMessage.h"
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
  return Stuffed(text);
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
    ASSERT_TRUE(h.Connect().Succeeded());
    const size_t sendsBefore = h.m_sendSizes.size();
    CSmtpMessage message;
    FillMessage(message, path, bWithText);
    EXPECT_EQ(Of(h.m_session.SendMessage(message)), Accepted(250, "250 queued"));
    EXPECT_EQ(h.m_session.UnreadFile(), "");
    // MAIL FROM, RCPT TO and DATA, then the text in pieces cut every 1024
    // bytes of it.
    std::vector<size_t> expected{std::strlen("MAIL FROM: <a@example.com>\r\n"),
                                 std::strlen("RCPT TO: <b@example.com>\r\n"), std::strlen("DATA\r\n")};
    for (size_t sent = 0; sent < text.size();) {
      expected.push_back(std::min(CSmtpSession::kChunkBytes, text.size() - sent));
      sent += expected.back();
    }
    EXPECT_EQ(std::vector<size_t>(h.m_sendSizes.begin() + sendsBefore, h.m_sendSizes.end()), expected);
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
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

// After 'nAfterPieces' pieces of the text, the file is cut short (as a
// writer truncating it would) or the host's listener calls the send off.
struct InterruptCase {
  const char* name;
  int nAfterPieces;
  bool bCancel;
  uintmax_t nKeepBytes;    // what is left of the file when it is cut
  SmtpOutcome eOutcome;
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
  const size_t textAt = ClientBytes(steps).size() - text.size();
  int pieces = 0;
  h.m_afterSend = [&](CMemoryChannel& channel) {
    if (channel.m_strSent.size() <= textAt || ++pieces != c.nAfterPieces) return;
    if (c.bCancel) {
      h.m_session.CancelExchange();
    } else {
      std::filesystem::resize_file(path, c.nKeepBytes);
    }
  };
  CSmtpSession& session = h.m_session;
  ASSERT_TRUE(session.Connect("mail.example.com", 25).Succeeded());
  CSmtpMessage message;
  FillMessage(message, path, false);
  EXPECT_EQ(session.SendMessage(message).Outcome(), c.eOutcome);
  EXPECT_EQ(session.UnreadFile(), c.bUnread ? path : "");
  EXPECT_EQ(session.State(), SmtpState::kFailed);
  EXPECT_FALSE(session.IsConnected());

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
  if (c.bCancel) {
    EXPECT_EQ(data.size(), static_cast<size_t>(c.nAfterPieces) * CSmtpSession::kChunkBytes);
  }
  session.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, SessionStreamedDataInterruptTest,
    testing::Values(
        // Cut to nothing after the first piece, while the first 48 KiB read
        // when composing are still being sent.
        InterruptCase{"FileEmptiedEarly", 1, false, 0, SmtpOutcome::kAttachmentCutShort, true},
        // Cut in the middle of what is left to read.
        InterruptCase{"FileCutHalfWay", 100, false, 200000, SmtpOutcome::kAttachmentCutShort, true},
        InterruptCase{"CalledOffByTheHost", 70, true, 0, SmtpOutcome::kNoReply, false}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

}  // namespace
