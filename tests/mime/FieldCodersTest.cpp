// Encoded words, the header field coders, their tokenizer and registry.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "MimeTestHelpers.h"
#include "support/ReferenceBase64.h"
#include "mime/FieldCoderRegistry.h"
#include "mime/MimeAddressFieldCoder.h"
#include "mime/MimeEncodedWordCoder.h"
#include "mime/MimeParamFieldCoder.h"
#include "mime/MimeTextFieldCoder.h"

namespace {

// Takes header field text through its coders in both directions. The registry picks a coder for a
// field name; decoding turns encoded words into bytes and leaves the charset of the first word in
// m_strCharset, and encoding reads the charset to write from that same member. Encoding is checked
// first on single words with their length limits, then on whole fields, which are cut into tokens
// and folded. The token search, the unfolding and the registry have tests of their own.
// Registrations outlast a test, so one that changes them has to undo it.
const std::string kNihongoJis = "\x1b" "$BF|K\\8l" "\x1b" "(B";  // 日本語 in ISO-2022-JP
const std::string kNihongoWord = "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=";

// ---------------------------------------------------------------- decoding

struct DecodeCase {
  const char* label;
  std::string raw;
  std::string value;
  std::string charset;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class EncodedWordDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(EncodedWordDecode, GivesBytesAndFirstCharset) {
  // Decoding is the same for every kind of field.
  for (const char* name : {"Subject", "X-Anything", "To", "Content-Type"}) {
    // A fresh coder for each name, so that a charset left by one decoding cannot satisfy the next
    // check.
    std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder(name);
    EXPECT_EQ(RunDecode(*coder, GetParam().raw), GetParam().value) << name;
    EXPECT_EQ(coder->m_strCharset, GetParam().charset) << name;
  }
}

// Words are joined as bytes, without charset conversion: the first folded word ends in K, the
// first half of a two-byte character whose other half opens the next word. A blank or fold between
// two words therefore has to vanish, while one beside plain text stays. TW!! gives the single byte
// M from its first two letters, and decoding goes on behind the ?= with z.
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

// ---------------------------------------------------------------- encoded words

TEST(EncodedWordEncode, BWordsCarry42BytesForIso2022Jp) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(0x80 + i));
  CMimeEncodedWordCoder coder("ISO-2022-JP", 'B');
  const std::string encoded = RunEncode(coder, bytes);
  // A word may have 75 characters; the charset name takes 11 and the fixed marks 7. Of the 57
  // left, 56 are used, whole base64 groups that carry 42 bytes, so 100 bytes split into 42, 42 and
  // 16.
  const std::string expected = "=?ISO-2022-JP?B?" + ReferenceBase64(bytes.substr(0, 42)) + "?= " +
                               "=?ISO-2022-JP?B?" + ReferenceBase64(bytes.substr(42, 42)) + "?= " +
                               "=?ISO-2022-JP?B?" + ReferenceBase64(bytes.substr(84)) + "?=";
  EXPECT_EQ(encoded, expected);
  EXPECT_EQ(encoded.find(' '), 74u);  // a full word is 74 characters
  CMimeEncodedWordCoder decoder;
  EXPECT_EQ(RunDecode(decoder, encoded), bytes);
}

TEST(EncodedWordEncode, QWordsEscapeAndSplitAtTheirLimit) {
  CMimeEncodedWordCoder coder("UTF-8", 'q');
  // A blank becomes =20, and a literal underscore is escaped as well, because the decoder reads an
  // underscore in a Q word as a blank.
  EXPECT_EQ(RunEncode(coder, "a b=?_\xE9"), "=?UTF-8?Q?a=20b=3D=3F=5F=E9?=");
  // 68 - 11 = 57 encoded characters per word: 19 escapes, then a new word.
  CMimeEncodedWordCoder jis("ISO-2022-JP", 'Q');
  const std::string twenty(20, '\xE9');
  std::string first;
  for (int i = 0; i < 19; ++i) first += "=E9";
  // An escape is not split across words: 19 of them fill the 57 characters exactly, and the
  // twentieth byte opens a second word.
  EXPECT_EQ(RunEncode(jis, twenty), "=?ISO-2022-JP?Q?" + first + "?= =?ISO-2022-JP?Q?=E9?=");
}

TEST(EncodedWordEncode, WithoutCharsetCopiesAndShortRoomWritesNothing) {
  CMimeEncodedWordCoder none("", 'B');
  EXPECT_EQ(RunEncode(none, "\xE9\xE9"), "\xE9\xE9");
  CMimeEncodedWordCoder b("ISO-2022-JP", 'B');
  EXPECT_EQ(RunEncodeInRoom(b, "\xE9", 17), "");  // below L + 7
  CMimeEncodedWordCoder q("ISO-2022-JP", 'Q');
  // The opening takes 16 characters, one escape 3 and the end 2, which makes 21. The second byte
  // is left out, and the word is still closed.
  EXPECT_EQ(RunEncodeInRoom(q, "\xE9\xE9", 21), "=?ISO-2022-JP?Q?=E9?=");
  // A charset name that leaves no room for text is treated like none.
  CMimeEncodedWordCoder huge(std::string(64, 'c'), 'B');
  EXPECT_EQ(RunEncode(huge, "\xE9"), "\xE9");
}

// Neighbouring rows pin the switch. With 2 non-ASCII bytes, 6 bytes take 10 characters in Q and 8
// in B, while 7 bytes take 11 and 12. Length alone does not decide: 30 bytes with 6 non-ASCII
// would be 42 in Q and 40 in B, yet Q is expected.
TEST(EncodedWordEncode, ChoosesBOnlyForMostlyNonAsciiTokens) {
  struct Case {
    int32_t length, nonAscii, letter;
  } cases[] = {{10, 8, 'B'}, {20, 1, 'Q'}, {3, 3, 'B'}, {4, 1, 'Q'}, {5, 1, 'Q'}, {6, 2, 'B'}, {7, 2, 'Q'},
               {29, 6, 'B'}, {30, 6, 'Q'}};
  for (const Case& c : cases) {
    EXPECT_EQ(CMimeEncodedWordCoder::ChooseEncoding(c.length, c.nonAscii), c.letter) << c.length << "/" << c.nonAscii;
  }
}

// ---------------------------------------------------------------- field encoding

struct EncodeCase {
  const char* label;
  const char* field;
  std::string charset;
  std::string value;
  std::string expected;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.label; }

class FieldEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(FieldEncode, WritesTokensAndFolds) {
  std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder(GetParam().field);
  coder->m_strCharset = GetParam().charset;
  EXPECT_EQ(RunEncode(*coder, GetParam().value), GetParam().expected);
}

// A Subject is one token, so a single accent puts the whole value into a word, blanks included; in
// From just the name is encoded and the address stays readable. The quotes of a parameter remain
// outside its word. A fold replaces the blank after the separator with CR LF and a tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldEncode,
    testing::Values(
        EncodeCase{"no charset: byte for byte", "To", "", "x\xE9, y\r\n z", "x\xE9, y\r\n z"},
        EncodeCase{"address fold after the comma drops the blank", "To", "ISO-2022-JP", "a@b.c, d@e.f",
                   "a@b.c,\r\n\td@e.f"},
        EncodeCase{"address fold after a group colon", "Cc", "cs", "group: a@b", "group:\r\n\ta@b"},
        EncodeCase{"plain field does not fold", "X-Mailer", "cs", "a, b; c", "a, b; c"},
        EncodeCase{"text field is one token", "Subject", "UTF-8", "\xC3\xA9t\xC3\xA9 a, b",
                   "=?UTF-8?B?w6l0w6kgYSwgYg==?="},
        EncodeCase{"text field, few 8-bit bytes: Q word", "Subject", "UTF-8", "caf\xC3\xA9 au lait",
                   "=?UTF-8?Q?caf=C3=A9=20au=20lait?="},
        EncodeCase{"text field, mostly 8-bit: B word", "Subject", "UTF-8", "\xE3\x81\x82\xE3\x81\x84",
                   "=?UTF-8?B?44GC44GE?="},
        EncodeCase{"quoted parameter is one token", "Content-Type", "UTF-8",
                   "application/octet-stream; name=\"\xC3\xA9 x.txt\"",
                   "application/octet-stream;\r\n\tname=\"=?UTF-8?Q?=C3=A9=20x.txt?=\""},
        EncodeCase{"only the 8-bit token is encoded", "From", "UTF-8", "J\xC3\xB6rg <j@x.de>",
                   "=?UTF-8?B?SsO2cmc=?= <j@x.de>"},
        EncodeCase{"ISO-2022-JP bytes are 7-bit and stay as they are", "Subject", "ISO-2022-JP", kNihongoJis,
                   kNihongoJis}));

TEST(FieldEncode, EveryByteFitsInTheMeasuredLength) {
  // 100 8-bit bytes in a text field: three B words, nothing cut.
  std::string value(100, '\xA4');
  std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder("Subject");
  coder->m_strCharset = "ISO-2022-JP";
  const std::string encoded = RunEncode(*coder, value);
  CMimeEncodedWordCoder decoder;
  EXPECT_EQ(RunDecode(decoder, encoded), value);
  // Neither the charset name nor base64 holds a blank, so two blanks mean three words.
  EXPECT_EQ(std::count(encoded.begin(), encoded.end(), ' '), 2);
}

TEST(FieldEncode, DefaultCharsetAppliesToFieldsWithoutOne) {
  CMimeSettingsScope settings("UTF-8", false);
  std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder("Subject");
  EXPECT_EQ(RunEncode(*coder, "\xC3\xA9"), "=?UTF-8?B?w6k=?=");
}

TEST(FieldFolding, FoldLinesUnfoldsOnDecodeAndFoldsLongLines) {
  CMimeSettingsScope settings("", true);
  std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder("Subject");
  EXPECT_EQ(RunDecode(*coder, "one\r\n two\r\n\tthree"), "one two three");
  std::string value;
  // Blanks stand at 9, 19 and so on up to 89, and the last one before the limit is at 69. The
  // break goes in front of it and the blank itself is kept after the tab, so no character of the
  // value is lost.
  for (int i = 0; i < 9; ++i) value += "aaaaaaaaa ";
  // The line reaches 76 characters: it is folded at its last blank before.
  EXPECT_EQ(RunEncode(*coder, value), value.substr(0, 69) + "\r\n\t" + value.substr(69));
}

// ---------------------------------------------------------------- tokenizer

TEST(FindToken, SplitsAtBlanksAndSpecialsOutsideQuotes) {
  struct Case {
    std::string text;
    // 0 outside quotes, otherwise the character that closes the quoted or bracketed stretch.
    int32_t quoteBefore;
    int32_t length;
    int32_t quoteAfter;
    int32_t nonAscii;
  } cases[] = {
      {"abc def", 0, 3, 0, 0},
      {"\"a b\" c", 0, 0, '"', 0},   // the opening quote is a separator
      {"a b\" c", '"', 3, 0, 0},     // inside quotes up to the closing one
      {"(x, y) z", 0, 0, ')', 0},
      {"x, y) z", ')', 4, 0, 0},
      {"<a@b> c", 0, 0, '>', 0},
      {"\xE9\xE9x;y", 0, 3, 0, 2},
      {"a, b; c", 255, 7, 255, 0},   // the text fields' state never splits
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t quote = c.quoteBefore;
    int32_t nonAscii = -1;
    // The state goes in and comes back through quote, so a scan can continue behind the token.
    // Length 0 on non-empty text means that a separator stands first: the first two quoted rows
    // are two steps of one such scan, 0 and then 3.
    EXPECT_EQ(CMimeFieldCoder::FindToken(c.text.data(), static_cast<int32_t>(c.text.size()), quote, nonAscii), c.length)
        << c.text;
    EXPECT_EQ(quote, c.quoteAfter) << c.text;
    EXPECT_EQ(nonAscii, c.nonAscii) << c.text;
  }
}

TEST(Unfold, ReplacesEachLineBreakAndItsBlanksByOneBlank) {
  for (auto [in, out] : std::initializer_list<std::pair<std::string, std::string>>{
           {"a\r\n \t b\r\nc", "a b c"}, {"a\r\n", "a "}, {"a\r\n\r\n b", "a b"}, {"no break", "no break"}}) {
    std::string text = in;
    CMimeFieldCoder::Unfold(text);
    EXPECT_EQ(text, out) << in;
  }
}

// ---------------------------------------------------------------- registry

TEST(FieldCoderRegistry, ChoosesTheCoderByFieldName) {
  struct Case {
    const char* name;
    const std::type_info& type;
  } cases[] = {
      {"Subject", typeid(CMimeTextFieldCoder)},         {"comments", typeid(CMimeTextFieldCoder)},
      {"Content-Description", typeid(CMimeTextFieldCoder)}, {"From", typeid(CMimeAddressFieldCoder)},
      {"RESENT-REPLY-TO", typeid(CMimeAddressFieldCoder)}, {"Bcc", typeid(CMimeAddressFieldCoder)},
      {"content-type", typeid(CMimeParamFieldCoder)},   {"Content-Disposition", typeid(CMimeParamFieldCoder)},
      {"X-Mailer", typeid(CMimeFieldCoder)},            {"", typeid(CMimeFieldCoder)},
      {"Subject ", typeid(CMimeFieldCoder)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder(c.name);
    // Compares the exact dynamic type; a dynamic_cast to CMimeFieldCoder would succeed for the
    // derived coders too and hide a wrong choice.
    EXPECT_EQ(typeid(*coder), c.type) << c.name;
    EXPECT_TRUE(coder->m_strCharset.empty());
  }
}

TEST(FieldCoderRegistry, RegisteringReplacesTheEarlierCoder) {
  RegisterFieldCoder("X-Mailer", [] { return std::unique_ptr<CMimeFieldCoder>(new CMimeAddressFieldCoder); });
  EXPECT_EQ(typeid(*CreateFieldCoder("x-mailer")), typeid(CMimeAddressFieldCoder));
  // A null factory removes the registration and brings the default coder back. Without this step,
  // tests that run later and expect a plain X-Mailer field would get the address coder.
  RegisterFieldCoder("x-MAILER", nullptr);
  EXPECT_EQ(typeid(*CreateFieldCoder("X-Mailer")), typeid(CMimeFieldCoder));
}

}  // namespace
