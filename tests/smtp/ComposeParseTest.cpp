// What is composed must read back through a real MIME parser (Python's
// email package): structure, filenames, the encoded-word subject, and every
// content decoding to what was put in.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/JapaneseText.h"
#include "codec/Base64.h"
#include "common/Cp932Escapes.h"
#include "platform/FileSystem.h"
#include "mime/SmtpMessage.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

// An empty value becomes "-", because the parser's output is split at white space and an empty
// field would shift the ones behind it. The bytes are taken as unsigned char so that one above
// 0x7F, such as 0xE9, gives the digits e and 9 and no negative index.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex.empty() ? "-" : hex;
}

// Makes one single word whatever the length, as the message expects its subject already encoded.
// The 18 characters used below take 36 bytes and two escape sequences of 3, so 42 bytes, 56 in
// base64 and 74 with the word's frame.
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

// The members stand in the order in which the script prints them on a part's line. A multipart
// container counts as a part too.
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
  // Writes the message to a file, runs the script on it and reads its output word by word: a line
  // beginning with "subject" gives the subject, any other line a part. If the script fails, the
  // list of parts stays empty, so a test has to ASSERT its size before it uses an index.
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
  // Every seventh byte is zero and the others are spread over the byte range: 8 * 37 = 296 gives
  // 0x28. The end appended below is a line with a lone dot, which must come back as part of the
  // file.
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
  // The expected bytes are the Shift_JIS text, not the ISO-2022-JP that was sent, so this covers
  // the conversion in both directions.
  EXPECT_EQ(parsed.subjectHex, Hex(subject));
  ASSERT_EQ(parsed.parts.size(), 3u);
  EXPECT_EQ(parsed.parts[0].contentType, "multipart/mixed");
  EXPECT_EQ(parsed.parts[1].contentType, "text/plain");
  // Text parts are compared without CR and LF, so line ends and breaks put into long lines do not
  // count. The attachment below is compared with every byte.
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
  // One long line with a byte above 0x7F and an equals sign, then a lone dot: content that
  // encoding 3 has to bring through unchanged.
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
  // A container comes before its contents, so the inner multipart and its two bodies stand ahead
  // of the attachment. The fixture sets no types path, so image/jpeg comes from the default
  // lookup.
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

namespace {

// A Unicode host's attachment name, with characters code page 932 lacks
// (as escapes in the path), goes out in UTF-8 in both parameters: the
// RFC 2231 filename*= that readers prefer, and name= as UTF-8 words, each
// of whole characters.
TEST_F(ComposeParseTest, AttachmentNamedInAnyScript) {
  // The escapes take code points, not bytes: 0xDC is the character that UTF-8 writes as C3 9C, and
  // 0x20BB7 the one it writes as F0 A0 AE B7.
  const struct {
    std::string shownUtf8;
    std::string name;  // library text
  } cases[] = {
      {"\xC3\x9Cn\xC3\xAF \xF0\x9F\x98\x80.txt",
       [] {
         std::string name;
         Common::AppendCp932Escape(name, 0xDC);
         name += "n";
         Common::AppendCp932Escape(name, 0xEF);
         name += " ";
         Common::AppendCp932Escape(name, 0x1F600);
         return name + ".txt";
       }()},
      // Long enough for several words, with 表 (a trail byte 0x5C) among them.
      {std::string("\xE8\xA1\xA8") + std::string(60, 'a') + "\xF0\xA0\xAE\xB7.bin",
       [] {
         // In UTF-8 this name has 3 + 60 + 4 + 4 = 71 bytes. A word of 75 characters has room for
         // 60 of base64, or 45 bytes, so at least two words are needed.
         std::string name = "表" + std::string(60, 'a');
         Common::AppendCp932Escape(name, 0x20BB7);
         return name + ".bin";
       }()},
  };
  for (const auto& c : cases) {
    const std::string path = m_dir.File(c.name);
    ASSERT_TRUE(Platform::WriteWholeFile(path, "bytes"));
    CSmtpMessage message;
    message.m_strSender = "taro@example.jp";
    message.m_strTo = "hanako@example.jp";
    message.m_strSubject = "files";
    message.AddBody(CSmtpMsgPart("text", "text/plain", "iso-2022-jp"));
    CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
    attachment.SetContent(path);
    attachment.m_bEncodeName = true;
    message.AddAttachment(attachment);
    const Parsed parsed = ComposeAndParse(message);
    ASSERT_EQ(parsed.parts.size(), 3u);
    EXPECT_EQ(parsed.parts[2].filenameHex, Hex(c.shownUtf8));
    EXPECT_EQ(parsed.parts[2].contentHex, Hex("bytes"));
    EXPECT_EQ(parsed.parts[2].nDefects, 0);
    // name=: the words' bytes joined are the UTF-8 name, no word splits a
    // character, and none is longer than 75.
    std::string composed;
    ASSERT_TRUE(Platform::ReadWholeFile(m_dir.File("composed.eml"), composed));
    const size_t at = composed.find("name=\"=?UTF-8?B?");
    ASSERT_NE(at, std::string::npos) << composed;
    // The 6 skips name=" up to its opening quote. The match cannot be the end of a filename
    // parameter, which is written here as filename*=.
    const std::string value = composed.substr(at + 6, composed.find('"', at + 6) - at - 6);
    std::string joined;
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
      EXPECT_LE(word.size(), 75u);
      ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
      std::string bytes;
      // Each word must decode by itself. Its frame is 10 characters in front and 2 behind, hence
      // the 12.
      EXPECT_EQ(Codec::AppendBase64Decoded(bytes, word.substr(10, word.size() - 12)), Codec::DecodeEnd::kComplete) << word;
      ASSERT_FALSE(bytes.empty());
      // In UTF-8 a byte of the form 10xxxxxx continues a character. 0xE8 masks to 0xC0 and may
      // begin a word; 0xA1 masks to 0x80 and would show that the word before ended inside a
      // character.
      EXPECT_NE(static_cast<unsigned char>(bytes[0]) & 0xC0, 0x80) << word;
      joined += bytes;
    }
    EXPECT_EQ(joined, c.shownUtf8);
  }
}

}  // namespace
