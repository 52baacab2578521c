// Reading header fields and headers, and looking fields and parameters up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/MimeFieldList.h"

namespace {

// Feeds header text to CMimeFieldList and checks what it stores and how far it reads. Load appends
// one entry per field, with encoded words decoded and their charset kept beside the value, and
// returns the offset at which the body starts, or 0 for a header that is cut off. The lookups then
// work on the stored fields: FindField ignores case and gives the first match, and the media type,
// name and boundary are derived from the Content-Type value. Parameters are parsed out of the
// stored value at the time of the call, so quotes and line breaks are still in it then.
int32_t LoadInto(CMimeFieldList& list, const std::string& text) {
  return list.Load(text.data(), static_cast<int32_t>(text.size()));
}

TEST(HeaderLoad, ReadsFieldsAsWrittenUpToTheEmptyLine) {
  const std::string text =
      "Subject: hello\r\n"
      "X-Empty:\r\n"
      "Content-Transfer-Encoding: base64 \r\n"
      "From: a@b,\r\n"
      " c@d\r\n"
      "Subject : not found by name\r\n"
      "\r\n"
      "body\r\n";
  CMimeFieldList list;
  EXPECT_EQ(LoadInto(list, text), static_cast<int32_t>(text.find("body")));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Subject", "hello"},
      {"X-Empty", ""},
      {"Content-Transfer-Encoding", "base64 "},  // the trailing blank is kept
      {"From", "a@b,\r\n c@d"},       // a folded plain value keeps its line break
      {"Subject ", "not found by name"},
  };
  // ASSERT and not EXPECT, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(list.m_fields.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.m_fields[i].m_strName, expected[i].first) << i;
    EXPECT_EQ(list.m_fields[i].m_strValue, expected[i].second) << i;
    EXPECT_EQ(list.m_fields[i].m_strCharset, "") << i;
  }
  EXPECT_EQ(list.FindField("SUBJECT"), list.m_fields.begin());
  // The blank before the colon belongs to the stored name, so this field is found with the blank
  // and did not answer to SUBJECT above.
  EXPECT_EQ(list.FindField("Subject ")->m_strValue, "not found by name");
  EXPECT_EQ(list.FindField("Missing"), list.m_fields.end());
  ASSERT_NE(list.GetContentTransferEncoding(), nullptr);
  EXPECT_EQ(*list.GetContentTransferEncoding(), "base64 ");
}

TEST(HeaderLoad, DecodesEncodedWordsAndKeepsTheirCharset) {
  CMimeFieldList list;
  LoadInto(list,
           "Subject: =?ISO-2022-JP?B?GyRCRnxL?=\r\n =?ISO-2022-JP?B?XDhsGyhC?=\r\n"
           "Subject: second\r\n\r\n");
  const auto subject = list.FindField("subject");
  ASSERT_NE(subject, list.m_fields.end());
  // The fold between the two words is gone and the bytes are still ISO-2022-JP; nothing converts
  // them to another charset.
  EXPECT_EQ(subject->m_strValue, "\x1b" "$BF|K\\8l" "\x1b" "(B");  // the first of the two
  EXPECT_EQ(subject->m_strCharset, "ISO-2022-JP");
}

TEST(HeaderLoad, IncompleteOrMalformedHeaders) {
  // A result of 0 has several meanings: a header cut off, a body that starts at once, or empty
  // text. The number of fields is therefore checked as well; in the cut-off case the complete
  // Subject stays in the list although Load gives 0. In the row with the stray line, its 8 bytes
  // are skipped but counted: 8 + 12 for the Subject line + 2 for the empty line make 22.
  struct Case {
    const char* label;
    std::string text;
    int32_t result;
    size_t fields;
  } cases[] = {
      {"cut off after a field", "Subject: a\r\nFrom: b", 0, 1},
      {"bare LF line ends", "Subject: a\nFrom: b\n\nbody\n", 0, 0},
      {"continuation line with no field before it", " stray\r\nSubject: x\r\n\r\n", 22, 1},
      {"empty header", "\r\nbody", 2, 0},
      {"header up to the end without an empty line", "Subject: x\r\n", 12, 1},
      // A line that is no field ends the header; the body starts with it.
      {"first line without a colon", "no colon here\r\n\r\n", 0, 0},
      {"a POP3 status line", "+OK 120 octets\r\nSubject: x\r\n\r\n", 0, 0},
      {"line without a colon after a field", "Subject: a\r\nno colon\r\nFrom: b\r\n\r\n", 12, 1},
      {"line of blanks only: folding", "Subject: a\r\n \t\r\nFrom: b\r\n\r\n", 27, 2},
      {"lone CR at the very end", "\r", 1, 0},
      {"empty text", "", 0, 0},
  };
  for (const Case& c : cases) {
    CMimeFieldList list;
    EXPECT_EQ(LoadInto(list, c.text), c.result) << c.label;
    EXPECT_EQ(list.m_fields.size(), c.fields) << c.label;
  }
}

TEST(HeaderLoad, AppendsToWhatIsThere) {
  CMimeFieldList list;
  LoadInto(list, "A: 1\r\n\r\n");
  LoadInto(list, "B: 2\r\n\r\n");
  // Load does not clear the list, so a caller that reuses one keeps the earlier fields in front.
  ASSERT_EQ(list.m_fields.size(), 2u);
  EXPECT_EQ(list.m_fields[1].m_strName, "B");
}

TEST(HeaderLoad, HugeHeaderLine) {
  const std::string text = "X-Long: " + std::string(2'000'000, 'x') + "\r\n\r\nbody";
  CMimeFieldList list;
  // The 4 bytes of "body" are all that is left unread. The value is far longer than a 16-bit
  // length could hold.
  EXPECT_EQ(LoadInto(list, text), static_cast<int32_t>(text.size() - 4));
  EXPECT_EQ(list.m_fields[0].m_strValue.size(), 2'000'000u);
}

// An unquoted value ends at a blank or semicolon, and just the first equals sign separates it from
// the name, so ----=_Part_1 survives whole. A quoted value ends at the next quote, even after a
// backslash, and a fold inside it shrinks to one blank. An unclosed quote counts as found but
// empty, which is why the return value and the text are checked separately.
TEST(Parameters, FoundByTheirFullNameWithQuotesRemoved) {
  struct Case {
    const char* value;
    const char* parameter;
    bool found;
    const char* result;
  } cases[] = {
      {"text/plain; name=\"my file.txt\"", "name", true, "my file.txt"},
      {"text/plain; name=file_1; charset=x", "name", true, "file_1"},
      {"text/plain; name=file_1 more", "name", true, "file_1"},
      {"text/plain; name=file.txt", "name", true, "file.txt"},
      {"multipart/mixed; boundary=----=_Part_1; x=y", "boundary", true, "----=_Part_1"},
      {"multipart/mixed; boundary = nextPart", "boundary", true, "nextPart"},
      {"multipart/mixed; boundary=\r\n\t\"b2\"", "boundary", true, "b2"},
      {"multipart/mixed; boundary=\"----=_NextPart\r\n _000\"", "boundary", true, "----=_NextPart _000"},
      {"text/plain;name=a;charset=iso-2022-jp", "charset", true, "iso-2022-jp"},
      {"text/plain; NAME=x", "name", true, "x"},
      {"text/plain; name =x", "name", true, "x"},
      {"text/plain; filename=\"a.txt\"", "name", false, ""},
      {"text/plain; filename=\"a.txt\"; name=b", "name", true, "b"},
      {"text/plain; name=\"unclosed", "name", true, ""},
      {"text/plain; name=\"\"", "name", true, ""},
      {"text/plain; name=\"a\\\"b\"", "name", true, "a\\"},  // no escapes inside quotes
      {"text/plain; name=\x93\xFA\x96\x7B_1", "name", true, "\x93\xFA\x96\x7B_1"},
      {"text/plain name=x", "name", false, ""},  // no ";" at all
      {"multipart/mixed;\r\n\tboundary=\"b1\"", "boundary", true, "b1"},
      {"text/plain; names=x", "name", false, ""},
  };
  for (const Case& c : cases) {
    CMimeHeaderField field;
    field.m_strName = "Content-Type";
    field.m_strValue = c.value;
    // Filled beforehand to show that a failed search empties the caller's string instead of
    // leaving it alone.
    std::string value = "left over";
    EXPECT_EQ(field.GetParameter(c.parameter, value), c.found) << c.value;
    EXPECT_EQ(value, c.result) << c.value;
  }
}

// The type is matched without regard to case and by prefix, while GetMainType returns the letters
// as written: MultiPart gives kMediaMultipart and "MultiPart". Without a Content-Type both fall
// back to text, and of two such fields the first decides.
TEST(FieldList, MediaTypeMainTypeNameAndBoundary) {
  struct Case {
    const char* header;
    int32_t mediaType;
    const char* mainType;
    const char* name;
  } cases[] = {
      {"", kMediaText, "text", ""},
      {"Content-Type: MultiPart/Mixed; boundary=x\r\n", kMediaMultipart, "MultiPart", ""},
      {"Content-Type: multipart\r\n", kMediaMultipart, "multipart", ""},
      {"content-type: application/octet-stream; name=\"a b.dat\"\r\n", kMediaApplication, "application", "a b.dat"},
      {"Content-Type: textual/x\r\n", kMediaText, "textual", ""},  // a prefix is enough
      {"Content-Type: x-foo/bar\r\n", kMediaOther, "x-foo", ""},
      {"Content-Type: message/rfc822\r\n", kMediaMessage, "message", ""},
      {"Content-Type: image/png\r\nContent-Type: text/plain\r\n", kMediaImage, "image", ""},
  };
  for (const Case& c : cases) {
    CMimeFieldList list;
    LoadInto(list, std::string(c.header) + "\r\n");
    EXPECT_EQ(list.GetMediaType(), c.mediaType) << c.header;
    EXPECT_EQ(list.GetMainType(), c.mainType) << c.header;
    EXPECT_EQ(list.GetName(), c.name) << c.header;
  }
  CMimeFieldList multipart;
  LoadInto(multipart, "Content-Type: multipart/mixed; boundary=\"=_b 1\"\r\n\r\n");
  EXPECT_EQ(multipart.GetBoundary(), "=_b 1");
  // A missing field gives an empty string here, the same as an empty parameter, so the caller
  // cannot tell the two apart.
  EXPECT_EQ(multipart.GetFieldParameter("X-Missing", "a"), "");
}

TEST(HeaderLoad, ReadsPlainFieldsAsWritten) {
  const std::string text =
      "Subject: hello\r\nFrom: a@b,\r\n c@d\r\nContent-Type: text/plain; charset=\"x\"\r\n"
      "X-8bit: \x93\xFA\x96\x7B\r\n\r\n";
  CMimeFieldList list;
  ASSERT_EQ(LoadInto(list, text), static_cast<int32_t>(text.size()));
  ASSERT_EQ(list.m_fields.size(), 4u);
  EXPECT_EQ(list.m_fields[2].m_strValue, "text/plain; charset=\"x\"");
  EXPECT_EQ(list.m_fields[3].m_strValue, "\x93\xFA\x96\x7B");
}

TEST(HeaderLoad, DecodesEncodedWordsInAddressAndTextFields) {
  CMimeFieldList list;
  LoadInto(list, "To: =?UTF-8?B?SsO2cmc=?= <j@x.de>, b@c\r\nSubject: =?UTF-8?Q?caf=C3=A9?=\r\n\r\n");
  EXPECT_EQ(list.m_fields[0].m_strValue, "J\xC3\xB6rg <j@x.de>, b@c");
  EXPECT_EQ(list.m_fields[1].m_strValue, "caf\xC3\xA9");
  // Folded after the comma, as a sender writes a long list.
  CMimeFieldList folded;
  LoadInto(folded, "To: =?UTF-8?B?SsO2cmc=?= <j@x.de>,\r\n\tb@c\r\nSubject: =?UTF-8?B?Y2Fmw6k=?=\r\n\r\n");
  // The break after the comma is between an address and plain text, not between two words, so it
  // stays in the value.
  EXPECT_EQ(folded.m_fields[0].m_strValue, "J\xC3\xB6rg <j@x.de>,\r\n\tb@c");
  EXPECT_EQ(folded.m_fields[1].m_strValue, "caf\xC3\xA9");
}

}  // namespace
