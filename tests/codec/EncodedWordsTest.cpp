// RFC 2047 words: what each reading takes as a word, the joining of
// adjacent words, and the encoders' word limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/EncodedWords.h"

namespace {

using Codec::DecodeEnd;
using Codec::HeaderPiece;

// "E"charset":"bytes for a word piece, "P:"text for plain text.
std::vector<std::string> Describe(std::string_view value, bool bStrict) {
  Codec::EncodedWordRules rules;
  rules.bStrict = bStrict;
  std::vector<std::string> out;
  for (const HeaderPiece& piece : Codec::DecodeEncodedWords(value, rules)) {
    out.push_back(piece.bEncoded ? "E" + piece.strCharset + ":" + piece.strBytes : "P:" + piece.strSource);
  }
  return out;
}

using Pieces = std::vector<std::string>;

TEST(EncodedWordsDecode, JoinsAdjacentWordsAndDropsTheBlanksBetween) {
  // A character split between two words in one charset comes out whole.
  EXPECT_EQ(Describe("=?UTF-8?Q?caf=C3?= \r\n =?utf-8?Q?=A9?= ok", true), (Pieces{"EUTF-8:caf\xC3\xA9", "P: ok"}));
  // Different charsets stay apart, still without the blank.
  EXPECT_EQ(Describe("=?a?Q?x?= =?b?Q?y?=", true), (Pieces{"Ea:x", "Eb:y"}));
  // Text between words stays, blanks included.
  EXPECT_EQ(Describe("=?a?Q?x?= and =?a?Q?y?=", true), (Pieces{"Ea:x", "P: and ", "Ea:y"}));
  // Blanks before the first word are text.
  EXPECT_EQ(Describe(" =?a?B?QUI=?=", true), (Pieces{"P: ", "Ea:AB"}));
}

TEST(EncodedWordsDecode, StrictReadingRefusesMalformedWords) {
  const Pieces plain{"P:=?a?Q?x y?="};
  EXPECT_EQ(Describe("=?a?Q?x y?=", true), plain);  // blank inside
  EXPECT_EQ(Describe("=??Q?x?=", true), (Pieces{"P:=??Q?x?="}));  // no charset
  EXPECT_EQ(Describe("=?a?Q?x", true), (Pieces{"P:=?a?Q?x"}));  // not closed
  EXPECT_EQ(Describe("=?a?B?QQ=A?=", true), (Pieces{"P:=?a?B?QQ=A?="}));  // data after padding
  EXPECT_EQ(Describe("=?a?Q?=4?=", true), (Pieces{"P:=?a?Q?=4?="}));  // cut escape
  EXPECT_EQ(Describe("=?a?X?x?=", true), (Pieces{"P:=?a?X?x?="}));  // no such encoding
}

TEST(EncodedWordsDecode, StrictReadingSplitsOffTheLanguage) {
  const std::vector<HeaderPiece> pieces = Codec::DecodeEncodedWords("=?US-ASCII*EN?Q?Keith?=");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].strCharset, "US-ASCII");
  EXPECT_EQ(pieces[0].strLanguage, "EN");
  EXPECT_EQ(pieces[0].chEncoding, 'q');
}

TEST(EncodedWordsDecode, LenientReadingTakesWhatTheParserMeets) {
  // Unclosed words run to the end; a damaged B text decodes up to the damage.
  EXPECT_EQ(Describe("=?a?b?QUJD", false), (Pieces{"Ea:ABC"}));
  EXPECT_EQ(Describe("=?a b?Q?x_y?=", false), (Pieces{"Ea b:x y"}));
  // Blanks after a word go before any "=?", even one that starts no word.
  EXPECT_EQ(Describe("=?a?Q?x?= \t=?bad", false), (Pieces{"Ea:x", "P:=?bad"}));
  EXPECT_EQ(Describe("=?a?Q?x?= \t=?bad", true), (Pieces{"Ea:x", "P: \t=?bad"}));
  // The label stays whole.
  EXPECT_EQ(Describe("=?a*en?Q?x?=", false), (Pieces{"Ea*en:x"}));
}

TEST(EncodedWordsDecode, EndReportsDamageTheStrictReadingForgives) {
  const std::vector<HeaderPiece> pieces = Codec::DecodeEncodedWords("=?a?B?QUI?=");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].strBytes, "AB");
  EXPECT_EQ(pieces[0].end, DecodeEnd::kTruncated);  // padding missing
}

std::vector<std::string> Words(std::string_view encoded) {
  std::vector<std::string> words;
  for (size_t pos = 0; pos <= encoded.size();) {
    const size_t blank = std::min(encoded.find(' ', pos), encoded.size());
    words.emplace_back(encoded.substr(pos, blank - pos));
    pos = blank + 1;
  }
  return words;
}

TEST(EncodedWordsEncode, WordsStayWithinSeventyFiveCharactersAndDecodeBack) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>((i * 53) % 256);
  for (char encoding : {'B', 'Q'}) {
    for (const std::string& charset : {std::string("ISO-2022-JP"), std::string(63, 'c')}) {
      std::string encoded;
      Codec::AppendEncodedWords(encoded, bytes, charset, encoding);
      for (const std::string& word : Words(encoded)) {
        EXPECT_LE(word.size(), 75u) << encoding << charset.size();
        EXPECT_EQ(word.substr(0, charset.size() + 5), "=?" + charset + "?" + encoding + "?");
      }
      Codec::EncodedWordRules lenient;
      lenient.bStrict = false;
      std::string back;
      for (const HeaderPiece& piece : Codec::DecodeEncodedWords(encoded, lenient)) back += piece.strBytes;
      EXPECT_EQ(back, bytes) << encoding << charset.size();
    }
  }
}

TEST(EncodedWordsEncode, QEscapesWhatWouldEndOrBlankTheWord) {
  std::string encoded;
  Codec::AppendEncodedWords(encoded, "a b?_=", "x", 'Q');
  EXPECT_EQ(encoded, "=?x?Q?a=20b=3F=5F=3D?=");
  encoded.clear();
  Codec::AppendEncodedWords(encoded, "abc", std::string(64, 'c'), 'B');
  EXPECT_EQ(encoded, "");  // no room for text
}

TEST(EncodedWordsEncode, ShortRoomOpensOnlyWordsWhoseFrameFits) {
  char out[32];
  EXPECT_EQ(Codec::EncodeWords("abcdef", "x", 'B', out, 7), 0u);
  // Frame of 8 and 8 characters of text wanted, 4 fit: the padding-free cut.
  const size_t n = Codec::EncodeWords("abcdef", "x", 'B', out, 12);
  EXPECT_EQ(std::string(out, n), "=?x?B?YWJj?=");
}

}  // namespace
