// Wrapping ISO-2022-JP text: the bytes of a double-byte pair are 0x21 to
// 0x7E, so "!", ",", "-", ".", ";" and "?" occur inside kanji and kana. A
// cut must fall only between characters and outside escape sequences, and
// every line must be readable on its own.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/JapaneseText.h"
#include "smtp/BodyEncoding.h"
#include "support/TextHelpers.h"

namespace {

const std::string kEscDouble = "\x1b$B";
const std::string kEscRoman = "\x1b(J";

std::string ToJis(const std::string& sjis) {
  std::string jis;
  EXPECT_EQ(SjisToIso2022Jp(sjis, jis), 1);
  return jis;
}

std::vector<std::string> SplitCrLf(const std::string& text) { return SplitLines(text, "\r\n"); }

// Whether the line, read from its start in single-byte mode, ends in
// single-byte mode again.
bool EndsInRomanMode(const std::string& line) {
  bool bDouble = false;
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    if (line[i] != '\x1b') continue;
    if (line[i + 1] == '$') bDouble = true;
    if (line[i + 1] == '(') bDouble = false;
  }
  return !bDouble;
}

// Checks the wrapped form of one paragraph: lines within 76 bytes, each
// closing its double-byte run, and the lines read one by one (as a reader
// that resets at every line end would) give back the paragraph.
void ExpectReadableLines(const std::string& sjis) {
  const std::string jis = ToJis(sjis);
  std::string wrapped;
  WrapLines(wrapped, jis, 76);
  std::string joined;
  const std::vector<std::string> lines = SplitCrLf(wrapped);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 76u) << lines[i];
    std::string back;
    Iso2022JpToSjis(lines[i], back);
    joined += back;
    // The text itself may end in double-byte mode; a cut never does.
    if (i + 1 < lines.size()) {
      EXPECT_TRUE(EndsInRomanMode(lines[i])) << lines[i];
    }
  }
  EXPECT_EQ(joined, sjis);
}

TEST(JapaneseWrapTest, LongKanjiRunIsCutBetweenCharactersAndReopened) {
  // 50 characters, many of whose JIS bytes are break characters.
  const std::string sjis =
      "日本語の文章、句読点。長い段落を送ります！確認してください？「テスト」ー・ぎ"
      "日本語の文章、句読点。長";
  const std::string jis = ToJis(sjis);
  ASSERT_EQ(jis.size(), 3u + 100u + 3u);  // the text returns to single-byte mode at its end
  std::string wrapped;
  WrapLines(wrapped, jis, 76);
  // 35 characters fit with both escapes (3 + 70 + 3 = 76).
  const std::string body = jis.substr(3, 100);
  EXPECT_EQ(wrapped, kEscDouble + body.substr(0, 70) + kEscRoman + "\r\n" + kEscDouble + body.substr(70) + kEscRoman);
}

TEST(JapaneseWrapTest, BreakCharacterInSingleByteModeIsPreferred) {
  const std::string sjis = "Please read the attached report "
                           "日本語の文章、句読点。長い段落を送ります！確認してください？";
  std::string wrapped;
  WrapLines(wrapped, ToJis(sjis), 76);
  const std::string kanji = ToJis("日本語の文章、句読点。長い段落を送ります！確認してください？");
  EXPECT_EQ(wrapped, "Please read the attached report \r\n" + kanji);
}

TEST(JapaneseWrapTest, MixedParagraphsStayReadable) {
  const char* const paragraphs[] = {
      "お世話になっております。先日の件について、資料を添付いたしましたので、ご確認のほどよろしくお願いいたします！"
      "不明な点がございましたら、お気軽にお問い合わせください？",
      "Re: 会議の日程 - 3/14 (火) 10:00-12:00; 場所は本社ビル 5F 会議室 A です。"
      "出席者: 山田、佐藤、鈴木。資料は前日までに共有します。",
      "ｶﾀｶﾅ半角と全角カタカナ、ひらがな。English words, with punctuation; and more! "
      "さらに長い文章が続きます。さらに長い文章が続きます。さらに長い文章が続きます。",
  };
  for (const char* paragraph : paragraphs) ExpectReadableLines(paragraph);
}

TEST(JapaneseWrapTest, RandomMixesStayReadable) {
  const char* const pieces[] = {"日本", "、", "。", "！", "？", "「テスト」", "ー", "・",
                                "ぎ", "abc", " ", "-", ".", ",", "x;y", "? ", "漢字かな"};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string sjis;
    const int count = 5 + static_cast<int>(random() % 80);
    for (int i = 0; i < count; ++i) sjis += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(round);
    ExpectReadableLines(sjis);
  }
}

TEST(JapaneseWrapTest, LinesOfAMultiLineBodyAreWrappedEachOnItsOwn) {
  const std::string first = "日本語の文章、句読点。長い段落を送ります！確認してください？「テスト」ー・ぎ";
  const std::string sjis = first + "\r\nshort\r\n" + first + "\r\n";
  std::string wrapped;
  WrapLines(wrapped, ToJis(sjis), 76);
  for (const std::string& line : SplitCrLf(wrapped)) EXPECT_LE(line.size(), 76u);
  // The original line ends survive; the added cuts are the only other ones.
  EXPECT_EQ(SplitCrLf(wrapped).size(), 6u);
  EXPECT_NE(wrapped.find("\r\nshort\r\n"), std::string::npos);
}

}  // namespace
