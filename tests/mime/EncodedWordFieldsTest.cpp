// Header field values as the parser reads them: encoded words decoded in
// every kind of field, the first word's charset kept.
#include <gtest/gtest.h>

#include <string>

#include "codec/Base64.h"
#include "mime/MimeHeaderField.h"

namespace {

// Feeds complete header lines to CMimeHeaderField::Load and compares the value and charset left in
// the field. A table of cases runs under several field names, and a separate test joins words
// built at run time. Values are compared as raw bytes in the word's own charset, so the Japanese
// text keeps its escape sequences.
const std::string kNihongoJis = "\x1b" "$BF|K\\8l" "\x1b" "(B";  // 日本語 in ISO-2022-JP
const std::string kNihongoWord = "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=";

std::string Base64(std::string_view bytes) {
  std::string text;
  Codec::AppendBase64(text, bytes);
  return text;
}

// Load must report the whole text as consumed, including the second line of a folded value. A
// mismatch is recorded with the text, and the field is still returned for the caller's own checks.
CMimeHeaderField LoadField(const std::string& name, const std::string& raw) {
  const std::string text = name + ": " + raw + "\r\n";
  CMimeHeaderField field;
  EXPECT_EQ(field.Load(text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size())) << text;
  return field;
}

// An empty charset means that no encoded word was decoded.
struct DecodeCase {
  const char* label;
  std::string raw;
  std::string value;
  std::string charset;
};
// GoogleTest finds this by argument type and shows the label in place of the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class EncodedWordDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(EncodedWordDecode, GivesBytesAndFirstCharset) {
  // Decoding is the same for every kind of field.
  for (const char* name : {"Subject", "X-Anything", "To", "Content-Type"}) {
    const CMimeHeaderField field = LoadField(name, GetParam().raw);
    EXPECT_EQ(field.m_strValue, GetParam().value) << name;
    EXPECT_EQ(field.m_strCharset, GetParam().charset) << name;
  }
}

// The two folded words cut a two-byte character (4B 5C) in half, so only joining bytes restores
// it. In "TW!!" the letters give 12 bits: one byte, "M", and four bits dropped, after which the
// plain "z" follows. A word lacking its "?=" is decoded to the end, but one with nothing after its
// letter's "?" stays as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedWordDecode,
    testing::Values(
        DecodeCase{"one B word", kNihongoWord, kNihongoJis, "ISO-2022-JP"},
        DecodeCase{"two words on folded lines join",
                   "=?ISO-2022-JP?B?GyRCRnxL?=\r\n =?ISO-2022-JP?B?XDhsGyhC?=", kNihongoJis, "ISO-2022-JP"},
        DecodeCase{"blank between text and a word stays", "Re: =?US-ASCII?Q?x?=", "Re: x", "US-ASCII"},
        DecodeCase{"text after a word stays", "=?US-ASCII?Q?x?= and y", "x and y", "US-ASCII"},
        DecodeCase{"underscore in a Q word is a blank", "=?US-ASCII?Q?a_b=5F?=", "a b_", "US-ASCII"},
        DecodeCase{"underscore in plain text stays", "a_b", "a_b", ""},
        DecodeCase{"lower-case letters", "=?iso-2022-jp?b?GyRCRnxLXDhsGyhC?==?x?q?=41?=", kNihongoJis + "A",
                   "iso-2022-jp"},
        DecodeCase{"unknown letter is copied", "=?cs?X?abc?= tail", "=?cs?X?abc?= tail", ""},
        DecodeCase{"word without its end runs to the end", "x =?cs?Q?abc", "x abc", "cs"},
        DecodeCase{"first charset wins", "=?one?Q?a?= =?two?Q?b?=", "ab", "one"},
        DecodeCase{"word cut after its letter is plain text", "=?cs?B?", "=?cs?B?", ""},
        DecodeCase{"invalid base64 inside a word stops that word only", "=?cs?B?TW!!?=z", "Mz", "cs"},
        DecodeCase{"filename parameter with a word", "attachment; filename=\"=?UTF-8?B?w6k=?=\"",
                   "attachment; filename=\"\xC3\xA9\"", "UTF-8"},
        DecodeCase{"empty", "", "", ""}));

// A long value a sender split into full words of 42 bytes each reads back
// whole: the blanks between the words go.
TEST(EncodedWordDecode, SplitBWordsJoinToTheirBytes) {
  // 42 is a multiple of 3, so the first two words are 56 characters without padding; the last 16
  // bytes end in "==". The bytes run from 0x80 to 0xE3, which is not ISO-2022-JP text, so a match
  // also shows that the charset label does not alter them.
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(0x80 + i));
  const std::string encoded = "=?ISO-2022-JP?B?" + Base64(bytes.substr(0, 42)) + "?= " +
                              "=?ISO-2022-JP?B?" + Base64(bytes.substr(42, 42)) + "?= " +
                              "=?ISO-2022-JP?B?" + Base64(bytes.substr(84)) + "?=";
  const CMimeHeaderField field = LoadField("Subject", encoded);
  EXPECT_EQ(field.m_strValue, bytes);
  EXPECT_EQ(field.m_strCharset, "ISO-2022-JP");
}

}  // namespace
