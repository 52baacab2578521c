// What is composed must read back through a real MIME parser (Python's
// email package): structure, filenames, the encoded-word subject, and every
// content decoding to what was put in.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/JapaneseText.h"
#include "codec/Base64.h"
#include "platform/FileSystem.h"
#include "mime/SmtpMessage.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex.empty() ? "-" : hex;
}

std::string EncodedWordSubject(const std::string& sjis) {
  std::string jis;
  SjisToIso2022Jp(sjis, jis);
  std::string words = "=?ISO-2022-JP?B?";
  Codec::AppendBase64(words, jis);
  return words + "?=";
}

std::string ToJis(const std::string& sjis) {
  std::string jis;
  SjisToIso2022Jp(sjis, jis);
  return jis;
}

struct ParsedPart {
  std::string contentType;
  int nDefects = 0;
  std::string filenameHex;
  std::string contentHex;
};

struct Parsed {
  std::string subjectHex;
  std::vector<ParsedPart> parts;
};

class ComposeParseTest : public ::testing::Test {
 protected:
  Parsed ComposeAndParse(CSmtpMessage& message) {
    // The message as the server stores it: the bytes before the transport
    // stuffs its dots.
    const std::string path = m_dir.File("composed.eml");
    EXPECT_TRUE(message.ComposeToFile(path));
    const SubprocessResult run = RunSubprocess(
        {"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/smtp/parse_composed.py", path});
    EXPECT_EQ(run.nExitCode, 0) << run.strStderr;
    Parsed parsed;
    std::istringstream lines(run.strStdout);
    std::string kind;
    while (lines >> kind) {
      if (kind == "subject") {
        lines >> parsed.subjectHex;
      } else {
        ParsedPart part;
        lines >> part.contentType >> part.nDefects >> part.filenameHex >> part.contentHex;
        parsed.parts.push_back(part);
      }
    }
    return parsed;
  }

  CTempDir m_dir;
};

TEST_F(ComposeParseTest, TextMailWithAttachment) {
  const std::string subject = "会議の資料について（ご確認ください）";
  const std::string body =
      "お世話になっております。先日の件について、資料を添付いたしましたので、ご確認のほどよろしくお願いいたします！"
      "不明な点がございましたら、お気軽にお問い合わせください？\r\n"
      ".\r\n"
      "以上、よろしくお願いします。\r\n";
  std::string file;
  for (int i = 0; i < 300; ++i) file += static_cast<char>(i % 7 == 0 ? 0 : (i * 37) & 0xFF);
  file += "\r\n.\r\n";
  const std::string path = m_dir.File("report.bin");
  Platform::WriteWholeFile(path, file);

  CSmtpMessage message;
  message.m_strSender = "taro@example.jp";
  message.m_strTo = "hanako@example.jp";
  message.m_strSubject = EncodedWordSubject(subject);
  message.AddBody(CSmtpMsgPart(ToJis(body).c_str(), "text/plain", "iso-2022-jp"));
  CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
  attachment.SetContent(path);
  message.AddAttachment(attachment);

  const Parsed parsed = ComposeAndParse(message);
  EXPECT_EQ(parsed.subjectHex, Hex(subject));
  ASSERT_EQ(parsed.parts.size(), 3u);
  EXPECT_EQ(parsed.parts[0].contentType, "multipart/mixed");
  EXPECT_EQ(parsed.parts[1].contentType, "text/plain");
  std::string flatBody;
  for (char c : body) {
    if (c != '\r' && c != '\n') flatBody += c;
  }
  EXPECT_EQ(parsed.parts[1].contentHex, Hex(flatBody));
  EXPECT_EQ(parsed.parts[2].contentType, "application/octet-stream");
  EXPECT_EQ(parsed.parts[2].filenameHex, Hex("report.bin"));
  EXPECT_EQ(parsed.parts[2].contentHex, Hex(file));
  for (const ParsedPart& part : parsed.parts) EXPECT_EQ(part.nDefects, 0) << part.contentType;
}

TEST_F(ComposeParseTest, AlternativesAndAttachmentNest) {
  const std::string html = "<p>" + std::string(120, 'x') + " caf\xE9 = 1 </p>\r\n.\r\n";
  CSmtpMessage message;
  message.m_strSender = "a@example.jp";
  message.m_strTo = "b@example.jp";
  message.m_strSubject = "Plain subject";
  message.AddBody(CSmtpMsgPart("Plain text.\r\n", "text/plain", "us-ascii"));
  CSmtpMsgPart htmlPart(html.c_str(), "text/html", "iso-8859-1");
  htmlPart.m_nEncoding = 3;
  message.AddBody(htmlPart);
  const std::string image(1000, '\x89');
  Platform::WriteWholeFile(m_dir.File("pic.jpg"), image);
  message.AddAttachment(CSmtpAttachment(m_dir.File("pic.jpg").c_str()));

  const Parsed parsed = ComposeAndParse(message);
  EXPECT_EQ(parsed.subjectHex, Hex("Plain subject"));
  std::vector<std::string> types;
  for (const ParsedPart& part : parsed.parts) {
    types.push_back(part.contentType);
    EXPECT_EQ(part.nDefects, 0) << part.contentType;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"multipart/mixed", "multipart/alternative", "text/plain",
                                             "text/html", "image/jpeg"}));
  ASSERT_EQ(parsed.parts.size(), 5u);
  EXPECT_EQ(parsed.parts[2].contentHex, Hex("Plain text."));
  std::string flatHtml;
  for (char c : html) {
    if (c != '\r' && c != '\n') flatHtml += c;
  }
  EXPECT_EQ(parsed.parts[3].contentHex, Hex(flatHtml));
  EXPECT_EQ(parsed.parts[4].contentHex, Hex(image));
}

}  // namespace
