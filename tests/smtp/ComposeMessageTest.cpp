// Composing whole messages: the model's parts and header list, the Date,
// From and To values, the header order, single part and multipart
// structure, attachments with their content types, the refusal of values
// that would break the header block, and the text written to a buffer or a
// file with its attachments read as they go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeClock.h"
#include "support/TextHelpers.h"
#include "support/TempDir.h"
#include "platform/FileSystem.h"
#include "platform/MimeTypes.h"
#include "mime/ComposedSource.h"
#include "mime/ComposedText.h"
#include "mime/SmtpMessage.h"
#include "smtp/DotStuffer.h"

namespace {

// The group after the prefix tells the two levels apart (000 for the outermost multipart, 001 for
// one nested in it), and the last eight digits are the tick in hexadecimal: 1000 is 0x3E8, so
// 000003E8. Tests that expect these values depend on the fake clock not moving before the message
// is composed.
const char kOuter[] = "CSmtpMsgPart123X456_000_000003E8";  // tick 1000 of the fake clock
const char kInner[] = "CSmtpMsgPart123X456_001_000003E8";

// Fixes the three things outside a message that its text depends on: the time, the file name to
// content type table, and the folder the attachments are read from. With them fixed, tests can
// compare whole texts byte for byte. Tests that use TEST instead of TEST_F create their own clock
// where they need one.
class ComposeMessageTest : public ::testing::Test {
 protected:
  ComposeMessageTest() : m_clock(2006, 3, 7, 9, 5, 7) {
    // The table is kept small so that a test can tell a found extension from an unknown one. On
    // the last line png stands behind the #, so it belongs to the comment and must not be found,
    // while txt and asc before it count.
    Platform::WriteWholeFile(m_dir.File("mime.types"),
                             "# type  extensions\n"
                             "image/jpeg\t\tjpeg jpg jpe\n"
                             "application/pdf pdf\n"
                             "text/plain txt asc # png\n");
    Platform::SetMimeTypesPathForTesting(m_dir.File("mime.types"));
  }
  // The types path is set through a static call and outlives the fixture, so it has to be changed
  // back here. The destructor body runs before the members are destroyed, so the path stops
  // pointing into m_dir while that object still exists.
  ~ComposeMessageTest() override { Platform::SetMimeTypesPathForTesting(""); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.File(name);
    Platform::WriteWholeFile(path, bytes);
    return path;
  }

  // The encoding is left at the default of the part, which appears as 7bit in the composed
  // headers. The text has to be in the declared charset already; the ASCII used by these tests is
  // the same in iso-2022-jp.
  static CSmtpMsgPart TextBody(const char* text, const char* type = "text/plain") {
    return CSmtpMsgPart(text, type, "iso-2022-jp");
  }

  // Takes the message by non-const reference because composing writes headers into its list. The
  // check is EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value;
  // after a failure the caller still goes on with whatever text there is.
  static std::string Compose(CSmtpMessage& message) {
    std::string text;
    EXPECT_TRUE(message.Compose(text));
    return text;
  }

  CFakeClock m_clock;
  CTempDir m_dir;
};

// The header block of a message set up by Address under the fixture's clock, up to the point where
// the content headers begin. There is no blank line at the end: a single part message continues
// the same block with the Content-Type of its part, so callers append that directly.
const char kHeadersOfAFreshMessage[] =
    "From: <taro@example.jp>\r\n"
    "To: <hanako@example.jp>\r\n"
    "Subject: Hello\r\n"
    "Date: Tue, 7 Mar 2006 09:05:07 +0900\r\n"
    "Importance: Normal\r\n"
    "X-Mailer: Tarvex\r\n"
    "X-MSMail-Priority: Normal\r\n"
    "X-Priority: 3 (Normal)\r\n"
    "MIME-Version: 1.0\r\n";

// An attachment whose Shift_JIS name is written for standard readers.
CSmtpAttachment EncodedName(const char* shown) {
  // The path need not exist. The name is checked from the shown name alone, and an attachment
  // whose file is missing is not a problem for Check, so a test sees only the verdict on the name.
  CSmtpAttachment attachment("/none", shown);
  attachment.m_bEncodeName = true;
  return attachment;
}

// Sets the least that the expected header texts rely on. No display names are set, so From and To
// appear as bare addresses in angle brackets.
void Address(CSmtpMessage& message) {
  message.m_strSender = "taro@example.jp";
  message.m_strTo = "hanako@example.jp";
  message.m_strSubject = "Hello";
}

// ---- model ----

TEST(SmtpMessageModelTest, PartsStartWithTheirEncodings) {
  // The numbers select the transfer encoding: a part left at 1 is written as 7bit and one left at
  // 4 as base64 in the composing tests below. For an attachment the content member holds the path,
  // not the bytes, which is why files can be read as late as the composing itself.
  const CSmtpMsgPart body("text");
  EXPECT_EQ(body.m_nEncoding, 1);
  EXPECT_EQ(body.m_strContentType, "");
  const CSmtpAttachment attachment("/tmp/a.bin");
  EXPECT_EQ(attachment.m_nEncoding, 4);
  EXPECT_EQ(attachment.m_strContent, "/tmp/a.bin");
}

// Names are matched with their case, so "subject" is not found. Find gives the first match and -1
// for none, and Remove takes an index and returns how many entries went: -1 and 3, one past the
// last of three entries, remove nothing. After entry 0 is removed the rest move down, so the
// second Subject is found at 1. An index kept across a Remove is therefore stale.
TEST(SmtpHeaderListTest, FindAddRemove) {
  CSmtpHeaderList headers;
  headers.Add("Subject", "a");
  headers.Add("X-One", "1");
  headers.Add("Subject", "b");
  EXPECT_EQ(headers.Find("subject"), -1);
  EXPECT_EQ(headers.Find("Subject"), 0);
  EXPECT_EQ(headers.Remove(-1), 0);
  EXPECT_EQ(headers.Remove(3), 0);
  EXPECT_EQ(headers.GetCount(), 3);
  EXPECT_EQ(headers.Remove(0), 1);
  EXPECT_EQ(headers.Find("Subject"), 1);
  EXPECT_EQ(headers.GetValue(1), "b");
  EXPECT_EQ(headers.GetName(0), "X-One");

  headers.Remove(0);
  headers.Remove(0);
  EXPECT_EQ(headers.GetCount(), 0);
  EXPECT_EQ(headers.Add("To", "x"), 1);
  EXPECT_EQ(headers.Find("To"), 0);
}

// ---- Date, From, To ----

TEST(SmtpMessageDateTest, ZoneOffsetsAndTheirDateEndings) {
  // The offset is hours times 100 plus the remaining minutes, with the sign applied to both. 345
  // minutes are 5 hours and 45 minutes, so 545 and "+0545"; -210 is 3 hours 30 minutes west, so
  // -330 and "-0330". Zero is the special case: it is written with a minus sign.
  struct Case {
    int32_t minutesEast;
    int32_t offset;
    const char* ending;
  } cases[] = {
      {540, 900, "+0900"}, {0, 0, "-0000"},     {-300, -500, "-0500"},
      {330, 530, "+0530"}, {345, 545, "+0545"}, {-210, -330, "-0330"},
  };
  CFakeClock clock(2006, 3, 7, 9, 5, 7);
  for (const Case& c : cases) {
    CSmtpMessage message;
    // Only the ending follows the offset. The clock time stays 09:05:07 in each case, so changing
    // m_nZoneOffset relabels the time and does not convert it.
    message.m_nZoneOffset = CSmtpMessage::ZoneOffsetFromMinutes(c.minutesEast);
    EXPECT_EQ(message.m_nZoneOffset, c.offset) << c.minutesEast;
    EXPECT_EQ(message.FormatDate(), std::string("Tue, 7 Mar 2006 09:05:07 ") + c.ending);
  }
}

// The clock is moved on after the message is built, and the date must not follow it. A message
// that is kept and composed later thus carries the time it was created. The offset of 900 is taken
// at construction too, from the fake clock's zone.
TEST(SmtpMessageDateTest, TakesTheTimeAtConstruction) {
  CFakeClock clock(2024, 12, 25, 23, 59, 1);
  CSmtpMessage message;
  clock.Advance(3'600'000);
  EXPECT_EQ(message.m_nZoneOffset, 900);
  EXPECT_EQ(message.FormatDate(), "Wed, 25 Dec 2024 23:59:01 +0900");
}

// A display name is put in quotes before the address and left out with its quotes when empty. Each
// further recipient goes on a folded line of its own, behind a comma, CR LF and a TAB. When
// m_strTo is empty the first added recipient takes its place, with no comma left in front.
TEST_F(ComposeMessageTest, FromAndToForms) {
  struct Case {
    const char* senderName;
    const char* toName;
    const char* to;
    std::vector<std::pair<std::string, std::string>> more;  // name, address
    const char* from;
    const char* toValue;
  } cases[] = {
      {"", "", "b@x", {}, "<a@x>", "<b@x>"},
      {"Taro", "Hanako", "b@x", {}, "\"Taro\" <a@x>", "\"Hanako\" <b@x>"},
      {"", "", "b@x", {{"", "c@x"}, {"Jiro", "d@x"}}, "<a@x>",
       "<b@x>,\r\n\t<c@x>,\r\n\t\"Jiro\" <d@x>"},
      {"", "", "", {{"", "c@x"}}, "<a@x>", "<c@x>"},
  };
  for (const Case& c : cases) {
    CSmtpMessage message;
    message.m_strSender = "a@x";
    message.m_strSenderName = c.senderName;
    message.m_strToName = c.toName;
    message.m_strTo = c.to;
    // The table lists the name first, while AddRecipient takes the address first.
    for (const auto& [name, address] : c.more) message.AddRecipient(address, name);
    // Every case carries a blind recipient, so the exact comparison of To also proves that the
    // address does not slip in there.
    message.AddBccRecipient("hidden@x");
    message.AddStandardHeaders();
    const CSmtpHeaderList& h = message.m_headers;
    EXPECT_EQ(h.GetValue(h.Find("From")), c.from);
    EXPECT_EQ(h.GetValue(h.Find("To")), c.toValue);
  }
}

// ---- structure ----

TEST_F(ComposeMessageTest, SingleBodyIsOnePartWithItsHeadersInTheBlock) {
  // With one body and no attachment there is no boundary and no preamble: the part's own headers
  // close the message's block. The text ends with the body's own CR LF; the composer adds none.
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody("Hi.\r\n"));
  EXPECT_EQ(Compose(message), std::string(kHeadersOfAFreshMessage) +
                                  "Content-Type: text/plain;\r\n\tcharset=\"iso-2022-jp\"\r\n"
                                  "Content-Transfer-Encoding: 7bit\r\n"
                                  "\r\n"
                                  "Hi.\r\n");
}

TEST_F(ComposeMessageTest, BodyAndAttachmentAreMixed) {
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody("Hi."));
  // The attachment starts without a path and gets it through SetContent, from which the shown name
  // photo.JPG follows. The extension is looked up without regard to case, as the table lists only
  // jpg. The charset given here does not appear in the part's headers.
  CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
  attachment.SetContent(WriteFile("photo.JPG", "abc"));
  message.AddAttachment(attachment);
  // The CR LF in front of each delimiter belongs to the delimiter, not to the part. This is why
  // "Hi." and "YWJj" can stand without a line end of their own, and why a reader gets back exactly
  // the three characters of the body.
  const std::string b = kOuter;
  EXPECT_EQ(Compose(message),
            "From: <taro@example.jp>\r\n"
            "To: <hanako@example.jp>\r\n"
            "Subject: Hello\r\n"
            "Date: Tue, 7 Mar 2006 09:05:07 +0900\r\n"
            "Importance: Normal\r\n"
            "X-Mailer: Tarvex\r\n"
            "X-MSMail-Priority: Normal\r\n"
            "X-Priority: 3 (Normal)\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed;\r\n\tboundary=\"" + b + "\"\r\n"
            "\r\n"
            "This is a multipart message in MIME format\r\n"
            "\r\n--" + b + "\r\n"
            "Content-Type: text/plain;\r\n\tcharset=\"iso-2022-jp\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Hi."
            "\r\n--" + b + "\r\n"
            "Content-Type: image/jpeg;\r\n\tname=\"photo.JPG\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment;\r\n\tfilename=\"photo.JPG\"\r\n"
            "\r\n"
            "YWJj"
            "\r\n--" + b + "--\r\n");
  // The composer leaves the kind of the outermost multipart in the message: 1 for mixed here, 2
  // for alternative in the test with two bodies.
  EXPECT_EQ(message.m_nMultipart, 1);
}

TEST_F(ComposeMessageTest, AttachmentAloneIsTheWholeBody) {
  CSmtpMessage message;
  Address(message);
  // The length is given because the bytes begin with a NUL, where a plain C string would end. In
  // base64 the bits of 00 01 02 regroup into the values 0, 0, 4 and 2, which are the letters AAEC.
  CSmtpAttachment attachment(WriteFile("data.bin", std::string("\0\1\2", 3)).c_str());
  // The identifier is stored without angle brackets; the composer puts them on. The same holds for
  // m_strMessageId.
  attachment.m_strContentId = "part1@x";
  attachment.m_bInline = 1;
  message.AddAttachment(attachment);
  EXPECT_EQ(Compose(message), std::string(kHeadersOfAFreshMessage) +
                                  "Content-Type: application/octet-stream;\r\n\tname=\"data.bin\"\r\n"
                                  "Content-Transfer-Encoding: base64\r\n"
                                  "Content-Disposition: inline;\r\n\tfilename=\"data.bin\"\r\n"
                                  "Content-ID: <part1@x>\r\n"
                                  "\r\n"
                                  "AAEC");
}

TEST_F(ComposeMessageTest, TwoBodiesAreAlternatives) {
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody("plain"));
  message.AddBody(TextBody("<p>html</p>", "text/html"));
  const std::string text = Compose(message);
  const std::string b = kOuter;
  EXPECT_NE(text.find("Content-Type: multipart/alternative;\r\n\tboundary=\"" + b + "\"\r\n"
                      "\r\nThis is a multipart message in MIME format\r\n"
                      "\r\n--" + b + "\r\nContent-Type: text/plain;"),
            std::string::npos);
  EXPECT_NE(text.find("plain\r\n--" + b + "\r\nContent-Type: text/html;"), std::string::npos);
  EXPECT_TRUE(text.ends_with("<p>html</p>\r\n--" + b + "--\r\n"));
  // One level needs one boundary. Number 001 appears only when alternatives are nested inside a
  // mixed message, so finding it here would mean a needless inner level.
  EXPECT_EQ(text.find("_001_"), std::string::npos);
  EXPECT_EQ(message.m_nMultipart, 2);
}

// Attachments must not be alternatives to the text, so both bodies go into an inner multipart that
// is the first part of the mixed one, and the file follows as its second part. The inner close has
// to come before the next outer delimiter. As the close ends with CR LF and the delimiter begins
// with one, an empty line stands between them.
TEST_F(ComposeMessageTest, TwoBodiesAndAnAttachmentNestTheAlternatives) {
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody("plain"));
  message.AddBody(TextBody("<p>html</p>", "text/html"));
  message.AddAttachment(CSmtpAttachment(WriteFile("doc.pdf", "%PDF").c_str()));
  const std::string text = Compose(message);
  const std::string b = kOuter;
  const std::string i = kInner;
  const std::string expectedBody =
      "\r\nThis is a multipart message in MIME format\r\n"
      "\r\n--" + b + "\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + i + "\"\r\n"
      "\r\n--" + i + "\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-2022-jp\"\r\n"
      "Content-Transfer-Encoding: 7bit\r\n\r\nplain"
      "\r\n--" + i + "\r\nContent-Type: text/html;\r\n\tcharset=\"iso-2022-jp\"\r\n"
      "Content-Transfer-Encoding: 7bit\r\n\r\n<p>html</p>"
      "\r\n--" + i + "--\r\n"
      "\r\n--" + b + "\r\nContent-Type: application/pdf;\r\n\tname=\"doc.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment;\r\n\tfilename=\"doc.pdf\"\r\n\r\nJVBERg=="
      "\r\n--" + b + "--\r\n";
  // Only the end is compared, from the blank line after the headers on; the line below checks the
  // outer type in the header block separately.
  EXPECT_TRUE(text.ends_with(expectedBody)) << text;
  EXPECT_NE(text.find("Content-Type: multipart/mixed;"), std::string::npos);
}

// The boundary comes from the tick, so a text can hold it: then the text
// gets other boundaries, and each part stays whole at the reader.
TEST_F(ComposeMessageTest, ContentHoldingTheBoundaryGetsAnotherOne) {
  // Reads the boundary out of the Content-Type header of the given multipart type. The key ends
  // with the opening quote, so the value runs from there to the next quote. An empty result means
  // that the type does not occur, and the ASSERTs below stop the test in that case.
  const auto declared = [](const std::string& text, const std::string& type) {
    const std::string key = "Content-Type: multipart/" + type + ";\r\n\tboundary=\"";
    const size_t at = text.find(key);
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size();
    return text.substr(from, text.find('"', from) - from);
  };
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // The body holds a delimiter line of the outer level and a closing line of the inner one,
  // exactly as the tick would produce them. With the usual boundaries a reader would cut the body
  // at the first and lose "last" behind the second.
  const std::string plain = std::string("first\r\n--") + kOuter + "\r\n--" + kInner + "--\r\nlast";
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody(plain.c_str()));
  message.AddBody(TextBody("<p>html</p>", "text/html"));
  message.AddAttachment(CSmtpAttachment(WriteFile("doc.pdf", "%PDF").c_str()));
  const std::string text = Compose(message);
  const std::string outer = declared(text, "mixed");
  const std::string inner = declared(text, "alternative");
  ASSERT_FALSE(outer.empty());
  ASSERT_FALSE(inner.empty());
  EXPECT_NE(outer, kOuter);
  EXPECT_NE(inner, kInner);
  // Only where the composer writes them: the header, the delimiters and
  // the close (outer: the alternatives and the file; inner: two bodies).
  EXPECT_EQ(count(text, outer), 4u);
  EXPECT_EQ(count(text, inner), 4u);
  // The body is not altered to avoid the clash: it stands unchanged between the blank line after
  // its headers and the next inner delimiter.
  EXPECT_NE(text.find("\r\n\r\n" + plain + "\r\n--" + inner + "\r\n"), std::string::npos);

  // A text without either keeps the tick's values.
  CSmtpMessage ordinary;
  Address(ordinary);
  ordinary.AddBody(TextBody("plain"));
  ordinary.AddBody(TextBody("<p>html</p>", "text/html"));
  ordinary.AddAttachment(CSmtpAttachment(WriteFile("doc2.pdf", "%PDF").c_str()));
  const std::string usual = Compose(ordinary);
  EXPECT_EQ(declared(usual, "mixed"), kOuter);
  EXPECT_EQ(declared(usual, "alternative"), kInner);
}

// A path with nothing behind it is skipped without notice: Check reports no problem and Compose
// succeeds. The message is still mixed, with the text as its only part, because the structure
// follows the list of attachments and not the files found. A caller that must know has to look for
// the file itself.
TEST_F(ComposeMessageTest, MissingAttachmentIsLeftOutOfAMultipartMessage) {
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody("Hi."));
  message.AddAttachment(CSmtpAttachment(m_dir.File("gone.txt").c_str()));
  std::string detail;
  EXPECT_EQ(message.Check(detail), SmtpMessageProblem::kNone);
  const std::string text = Compose(message);
  const std::string b = kOuter;
  EXPECT_NE(text.find("multipart/mixed"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\n\r\nHi.\r\n--" + b + "--\r\n")) << text;
  EXPECT_EQ(text.find("gone.txt"), std::string::npos);
}

TEST_F(ComposeMessageTest, AttachmentThatCannotBeReadFailsTheComposition) {
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody("Hi."));
  // A folder exists but reads as no file.
  message.AddAttachment(CSmtpAttachment(m_dir.Path().c_str()));
  // Unlike a missing file, one that is there but cannot be read stops the message. Check names the
  // path in the detail, and Compose returns false even when Check was not asked first.
  std::string detail;
  EXPECT_EQ(message.Check(detail), SmtpMessageProblem::kAttachmentUnreadable);
  EXPECT_EQ(detail, m_dir.Path());
  std::string text;
  EXPECT_FALSE(message.Compose(text));
}

// The type is looked up from the shown name, unless the attachment brings its own, which is then
// written with its letters as given. Names with an unlisted extension or none fall back to
// application/octet-stream, and so does a name with two dots, although pdf is listed.
TEST_F(ComposeMessageTest, AttachmentContentTypes) {
  struct Case {
    const char* shown;
    const char* ownType;
    const char* expected;
  } cases[] = {
      {"photo.JPG", "", "Content-Type: image/jpeg;\r\n\tname=\"photo.JPG\""},
      {"report.final.pdf", "", "Content-Type: application/octet-stream;\r\n\tname=\"report.final.pdf\""},
      {"noextension", "", "Content-Type: application/octet-stream;\r\n\tname=\"noextension\""},
      // A file's bytes are whatever they are: a text part claims no charset.
      {"notes.txt", "", "Content-Type: text/plain;\r\n\tname=\"notes.txt\""},
      {"photo.png", "", "Content-Type: application/octet-stream;"},  // only in a comment
      {"x.pdf", "Text/Csv", "Content-Type: Text/Csv;\r\n\tname=\"x.pdf\""},
  };
  // The file on disk is called "file", without an extension, so a type found in the table can only
  // have come from the shown name.
  const std::string path = WriteFile("file", "data");
  for (const Case& c : cases) {
    CSmtpMessage message;
    Address(message);
    message.AddAttachment(CSmtpAttachment(path.c_str(), c.shown, 0, c.ownType, "iso-2022-jp"));
    EXPECT_NE(Compose(message).find(c.expected), std::string::npos) << c.shown;
  }
}

// Both kinds of separator count on the same host. The search has to step over whole Shift_JIS
// characters: 0x5C is also the backslash, so a search byte by byte would cut 表.txt in the middle
// of its first character and show ".txt". No file is needed, as the name comes from the path's
// text.
TEST_F(ComposeMessageTest, ShownNameIsTheLastPathComponent) {
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/tmp/dir/a.txt", "a.txt"},
      {"C:\\mail\\out\\b.txt", "b.txt"},
      // The second byte of 表 (0x95 0x5C) is no separator.
      {"C:\\mail\\表.txt", "表.txt"},
      {"plain.txt", "plain.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSmtpAttachment(c.path.c_str()).ShownName(), c.shown) << c.path;
  }
  // A name given by the caller wins over the one in the path.
  EXPECT_EQ(CSmtpAttachment("/x/y.txt", "shown.txt").ShownName(), "shown.txt");
}

TEST_F(ComposeMessageTest, NoLineOfTheTextIsALoneDot) {
  CSmtpMessage message;
  Address(message);
  message.AddBody(TextBody(".\r\n..\r\nend\r\n.\r\n"));
  message.AddBody(CSmtpMsgPart(".\r\n.", "text/plain", ""));
  // The encoding is changed through the message's own list, since the part passed to AddBody was a
  // temporary. The three parts cover encoding 1 for a body, 3 for a body and 1 for a file, so dots
  // at line starts come from each of them.
  message.m_bodies[1].m_nEncoding = 3;
  message.AddAttachment(CSmtpAttachment(WriteFile("dots.txt", ".\r\n.\r\n").c_str(), nullptr, 0,
                                        nullptr, nullptr));
  message.m_attachments[0].m_nEncoding = 1;
  // As it goes out: the transport stuffs the dots the encodings left.
  const std::string composed = Compose(message);
  // Stuffing adds at most one dot for each byte of input, so twice the size is enough for any
  // text. Stuff returns the length it wrote, and the string is cut to it.
  std::string text(2 * composed.size(), '\0');
  text.resize(CDotStuffer().Stuff(composed, text.data()));
  EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos) << text;
  // The first body with one more dot on each line that begins with one: "." becomes "..", ".."
  // becomes "...", and "end" stays.
  EXPECT_NE(text.find("\r\n..\r\n...\r\nend\r\n..\r\n"), std::string::npos);
}

// A transport pulls the message as the session does: text pieces through
// the dot-stuffer, base64 pieces as they are. Whatever the size of its
// reads, that is the whole text stuffed, and no piece handed out as
// "no dot begins a line" holds anything but base64 lines.
TEST_F(ComposeMessageTest, SourcePiecesStuffedByKindAreTheWholeTextStuffed) {
  // The size is no multiple of the read block, so the file takes several full reads and a short
  // last one. The bytes follow from the position, which makes the test repeatable: position 1
  // gives 131, position 7 gives 917 + 1 = 918, stored as 0x96.
  std::string bytes(3 * CComposedFile::kReadBytes + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 7);
  const std::string path = WriteFile("data.bin", bytes);
  // Composing changes a message, so each run fills a new one. The clock stands still, which gives
  // all of them the same date and boundaries and makes their texts comparable.
  const auto fill = [&](CSmtpMessage& message) {
    Address(message);
    message.AddBody(TextBody(".starts with a dot\r\n.\r\n"));
    message.AddAttachment(CSmtpAttachment(WriteFile("small.bin", "ab").c_str()));
    message.AddAttachment(CSmtpAttachment(path.c_str(), "again.bin"));
  };
  CSmtpMessage whole;
  fill(whole);
  const std::string composed = Compose(whole);
  std::string expected(2 * composed.size(), '\0');
  expected.resize(CDotStuffer().Stuff(composed, expected.data()));
  // Reads of one byte part each CR LF from the dot behind it, and reads of 77 cut the lines at
  // shifting places. The larger sizes test pieces that hold many lines.
  for (const size_t readSize : {size_t{1}, size_t{77}, size_t{16384}, size_t{200000}}) {
    SCOPED_TRACE("reads of " + std::to_string(readSize));
    CSmtpMessage message;
    fill(message);
    CComposedSource source;
    ASSERT_TRUE(source.Compose(message));
    // One stuffer serves all pieces, because a dot at the start of a piece needs doubling only if
    // the piece before ended a line.
    CDotStuffer stuffer;
    std::string sent;
    std::string piece(readSize, '\0');
    for (;;) {
      // Has to be asked before Read, as the answer is about the piece that the next Read hands
      // out.
      const bool bPlainLines = source.NextCanBeginLinesWithDot();
      const size_t got = source.Read(piece.data(), readSize);
      if (got == 0) break;
      const std::string_view in(piece.data(), got);
      if (bPlainLines) {
        std::string out(2 * got, '\0');
        sent.append(out.data(), stuffer.Stuff(in, out.data()));
      } else {
        ASSERT_EQ(in.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
                  std::string_view::npos);
        // The piece goes out unchanged, but the stuffer must still see it: otherwise it would
        // judge the first dot of the next text piece by the end of an older one.
        stuffer.Pass(in);
        sent.append(in);
      }
    }
    // A read of zero ends the loop in any case, so this check is what tells the end of the text
    // from a failure on the way.
    EXPECT_FALSE(source.Failed());
    EXPECT_EQ(sent, expected);
  }
}

// The text written out in pieces, each base64 file encoded as it is read,
// is the text composed in one piece, attachments read whole; an attachment
// that cannot be read fails both.
TEST_F(ComposeMessageTest, BufferAndFileHoldTheTextComposedInOnePiece) {
  constexpr size_t kRead = CComposedFile::kReadBytes;
  // The sizes sit at the edges of the encoding and of the reads: an empty file, one byte that
  // needs padding, 57 bytes that make 76 base64 characters, one byte either side of a read block,
  // and several blocks with a remainder.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{57}, kRead - 1, kRead + 1, 3 * kRead + 7}) {
    for (const bool bWithText : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (bWithText ? " bytes with a text" : " bytes alone"));
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 7);
      const std::string path = WriteFile("data.bin", bytes);
      const auto fill = [&](CSmtpMessage& message) {
        Address(message);
        if (bWithText) message.AddBody(TextBody(".starts with a dot\r\n"));
        message.AddAttachment(CSmtpAttachment(path.c_str()));
        message.AddAttachment(CSmtpAttachment(path.c_str(), "again.bin"));
      };
      CSmtpMessage whole;
      fill(whole);
      const std::string expected = Compose(whole);
      CSmtpMessage buffered;
      fill(buffered);
      // ComposeToBuffer appends, so what the buffer held before must stay in front of the message.
      std::string buffer = "kept|";
      ASSERT_TRUE(buffered.ComposeToBuffer(buffer));
      EXPECT_EQ(buffer, "kept|" + expected);
      CSmtpMessage written;
      fill(written);
      const std::string out = m_dir.File("out.eml");
      Platform::WriteWholeFile(out, "longer than the text that replaces it" + std::string(size * 2, 'x'));
      ASSERT_TRUE(written.ComposeToFile(out));
      std::string file;
      ASSERT_TRUE(Platform::ReadWholeFile(out, file));
      EXPECT_EQ(file, expected);
    }
  }
  CSmtpMessage unreadable;
  Address(unreadable);
  unreadable.AddAttachment(CSmtpAttachment(m_dir.Path().c_str()));  // a folder: there, but no file
  std::string buffer;
  EXPECT_FALSE(unreadable.ComposeToBuffer(buffer));
  EXPECT_FALSE(unreadable.ComposeToFile(m_dir.File("never.eml")));
}

TEST_F(ComposeMessageTest, ComposingAgainRefreshesTheAddedHeaders) {
  CSmtpMessage message;
  Address(message);
  message.m_headers.Add("X-Custom", "kept");
  message.m_headers.Add("X-Mailer", "Other");
  message.AddBody(TextBody("a"));
  message.AddBody(TextBody("b"));
  message.m_strMessageId = "id1@x";
  std::string first = Compose(message);
  // The boundary is built from the tick at each composition, so the second text must show the new
  // value. The date stays, since it was taken when the message was created.
  m_clock.SetTick(0x1234ABCD);
  message.m_strSubject = "Second";
  const std::string second = Compose(message);
  // Headers added by composing move to the top; the priority and mailer
  // entries and the user's own stay where they were.
  EXPECT_TRUE(second.starts_with("From: <taro@example.jp>\r\n"
                                 "To: <hanako@example.jp>\r\n"
                                 "Subject: Second\r\n"
                                 "Date: Tue, 7 Mar 2006 09:05:07 +0900\r\n"
                                 "Message-ID: <id1@x>\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/alternative;\r\n\tboundary=\""
                                 "CSmtpMsgPart123X456_000_1234ABCD\"\r\n"
                                 "Importance: Normal\r\n"
                                 "X-MSMail-Priority: Normal\r\n"
                                 "X-Priority: 3 (Normal)\r\n"
                                 "X-Mailer: Other\r\n"
                                 "X-Custom: kept\r\n"
                                 "\r\n"))
      << second;
  EXPECT_NE(first.find("Message-ID: <id1@x>\r\nMIME-Version: 1.0\r\n"), std::string::npos);
}

// A name in ASCII stays a quoted string in both parameters, with quote and backslash escaped. Any
// other name is written twice: as ISO-2022-JP words in name= and as percent-escaped UTF-8 in
// filename*. The long name's 18 characters make 54 escapes, split 20, 20 and 14, so a section may
// end inside a character but not inside an escape. Its first word takes 42 bytes, 56 in base64, 74
// characters in all; with ".txt" it would need 82.
TEST_F(ComposeMessageTest, EncodedNamesAreWrittenForStandardReaders) {
  struct Case {
    const char* what;
    std::string shown;
    std::vector<std::string> expected;
  } cases[] = {
      {"ASCII stays", "report.pdf",
       {"\tname=\"report.pdf\"\r\n", "\tfilename=\"report.pdf\"\r\n"}},
      {"quote and backslash escaped", "a\"b\\c.txt",
       {"\tname=\"a\\\"b\\\\c.txt\"\r\n", "\tfilename=\"a\\\"b\\\\c.txt\"\r\n"}},
      // 請求書.xlsx: UTF-8 in the extended form, an ISO-2022-JP word in name=.
      {"Japanese", "請求書.xlsx",
       {"\tname=\"=?ISO-2022-JP?B?GyRCQEE1YT1xGyhCLnhsc3g=?=\"\r\n",
        "\tfilename*=UTF-8''%E8%AB%8B%E6%B1%82%E6%9B%B8.xlsx\r\n"}},
      // Half-width katakana: full-width in the word, as they are in UTF-8.
      {"half-width katakana", "ｱ.txt",
       {"\tname=\"=?ISO-2022-JP?B?GyRCJSIbKEIudHh0?=\"\r\n", "\tfilename*=UTF-8''%EF%BD%B1.txt\r\n"}},
      // A long name: RFC 2231 sections, no escape split between them.
      {"long", "日本語日本語日本語日本語日本語日本語.txt",
       {"\tfilename*0*=UTF-8''%E6%97%A5%E6%9C%AC%E8%AA%9E%E6%97%A5%E6%9C%AC%E8%AA%9E%E6%97;\r\n"
        "\tfilename*1*=%A5%E6%9C%AC%E8%AA%9E%E6%97%A5%E6%9C%AC%E8%AA%9E%E6%97%A5%E6;\r\n"
        "\tfilename*2*=%9C%AC%E8%AA%9E%E6%97%A5%E6%9C%AC%E8%AA%9E.txt\r\n",
        "\tname=\"=?ISO-2022-JP?B?GyRCRnxLXDhsRnxLXDhsRnxLXDhsRnxLXDhsRnxLXDhsRnxLXDhsGyhC?= "
        "=?ISO-2022-JP?B?LnR4dA==?=\"\r\n"}},
  };
  const std::string path = WriteFile("file", "data");
  for (const Case& c : cases) {
    CSmtpMessage message;
    Address(message);
    CSmtpAttachment attachment(path.c_str(), c.shown.c_str());
    attachment.m_bEncodeName = true;
    message.AddAttachment(attachment);
    const std::string text = Compose(message);
    for (const std::string& piece : c.expected) EXPECT_NE(text.find(piece), std::string::npos) << c.what << "\n" << text;
  }
}

// 998 characters are the longest line still sent as it is, and 1200 force the text to be broken up
// and declared flowed. The line check covers headers and body alike, without the CR LF.
TEST_F(ComposeMessageTest, OnlyATextWithATooLongLineIsDeclaredFlowed) {
  for (const bool bLong : {false, true}) {
    CSmtpMessage message;
    Address(message);
    message.AddBody(TextBody((bLong ? std::string(1200, 'a') : std::string(998, 'a')).c_str()));
    const std::string text = Compose(message);
    EXPECT_EQ(text.find("Content-Type: text/plain;\r\n\tcharset=\"iso-2022-jp\";\r\n\tformat=flowed; delsp=yes\r\n") !=
                  std::string::npos,
              bLong);
    for (const std::string& line : SplitLines(text, "\r\n")) EXPECT_LE(line.size(), 998u);
  }
}

// ---- what must not be sent ----

TEST_F(ComposeMessageTest, ValuesThatWouldBreakTheHeaderBlockAreRefused) {
  // Each case starts from a valid message and spoils one value, so the reported problem can only
  // come from that value. The functions are lambdas without captures, which is what lets them
  // convert to a plain function pointer.
  struct Case {
    const char* what;
    void (*set)(CSmtpMessage&);
    SmtpMessageProblem problem;
  } cases[] = {
      {"clean", [](CSmtpMessage&) {}, SmtpMessageProblem::kNone},
      {"subject CR", [](CSmtpMessage& m) { m.m_strSubject = "a\rBcc: x"; },
       SmtpMessageProblem::kSubjectLineBreak},
      {"subject LF", [](CSmtpMessage& m) { m.m_strSubject = "a\nBcc: x"; },
       SmtpMessageProblem::kSubjectLineBreak},
      {"subject CR LF without a blank", [](CSmtpMessage& m) { m.m_strSubject = "a\r\nBcc: x"; },
       SmtpMessageProblem::kSubjectLineBreak},
      {"subject CR LF at the end", [](CSmtpMessage& m) { m.m_strSubject = "a\r\n"; },
       SmtpMessageProblem::kSubjectLineBreak},
      // Folding (CR LF and a space) continues the field; the subject is
      // never folded with a TAB, the form of the composer's own parameters.
      {"folded subject", [](CSmtpMessage& m) { m.m_strSubject = "=?a?B?YQ==?=\r\n =?a?B?Yg==?="; },
       SmtpMessageProblem::kNone},
      {"subject CR LF TAB",
       [](CSmtpMessage& m) { m.m_strSubject = "a;\r\n\tboundary=\"CSmtpMsgPart123X456_000_1\""; },
       SmtpMessageProblem::kSubjectLineBreak},
      {"sender bracket", [](CSmtpMessage& m) { m.m_strSender = "a@x>\r\nRCPT TO:<b@y"; },
       SmtpMessageProblem::kAddressUnsafe},
      {"recipient LF", [](CSmtpMessage& m) { m.AddRecipient("c@x\n"); },
       SmtpMessageProblem::kAddressUnsafe},
      {"display name quote", [](CSmtpMessage& m) { m.m_strSenderName = "a\"b"; },
       SmtpMessageProblem::kNameUnsafe},
      {"shown name CR",
       [](CSmtpMessage& m) { m.AddAttachment(CSmtpAttachment("/none", "a\r.txt")); },
       SmtpMessageProblem::kAttachmentNameUnsafe},
      {"shown name LF",
       [](CSmtpMessage& m) { m.AddAttachment(CSmtpAttachment("/none", "a\n.txt")); },
       SmtpMessageProblem::kAttachmentNameUnsafe},
      {"shown name quote from the path",
       [](CSmtpMessage& m) { m.AddAttachment(CSmtpAttachment("/none/a\".txt")); },
       SmtpMessageProblem::kAttachmentNameUnsafe},
      // A name written for standard readers is quoted with escapes...
      {"encoded name quote",
       [](CSmtpMessage& m) { m.AddAttachment(EncodedName("a\"b.txt")); }, SmtpMessageProblem::kNone},
      {"encoded name LF", [](CSmtpMessage& m) { m.AddAttachment(EncodedName("a\n.txt")); },
       SmtpMessageProblem::kAttachmentNameUnsafe},
      // ...and must convert: the user-defined area and a lone lead byte do not.
      {"encoded name user-defined", [](CSmtpMessage& m) { m.AddAttachment(EncodedName("\xf0\x40.txt")); },
       SmtpMessageProblem::kAttachmentNameUnconvertible},
      {"encoded name lone lead", [](CSmtpMessage& m) { m.AddAttachment(EncodedName("a\x82")); },
       SmtpMessageProblem::kAttachmentNameUnconvertible},
  };
  for (const Case& c : cases) {
    CSmtpMessage message;
    Address(message);
    c.set(message);
    std::string detail;
    EXPECT_EQ(message.Check(detail), c.problem) << c.what;
    // The detail is filled exactly when there is a problem, so a caller may show it without a test
    // of its own.
    EXPECT_EQ(detail.empty(), c.problem == SmtpMessageProblem::kNone) << c.what;
  }
}

}  // namespace
