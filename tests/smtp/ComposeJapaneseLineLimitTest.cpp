// Cutting ISO-2022-JP lines that are longer than the protocol allows: the
// bytes of a double-byte pair are 0x21 to 0x7E, so a cut must fall only
// between characters and outside escape sequences, every line must read on
// its own (readers return to ASCII at a line end), and undoing the soft
// breaks must give back the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/JapaneseText.h"
#include "codec/Flowed.h"
#include "mime/BodyEncoding.h"
#include "support/TextHelpers.h"

namespace {

const std::string kEscDouble = "\x1b$B";
const std::string kEscAscii = "\x1b(B";

std::string ToJis(const std::string& sjis) {
  std::string jis;
  EXPECT_EQ(SjisToIso2022Jp(sjis, jis), 1);
  return jis;
}

std::vector<std::string> SplitCrLf(const std::string& text) { return SplitLines(text, "\r\n"); }

// Whether the line, read from its start in ASCII, ends in ASCII again.
bool EndsInAscii(const std::string& line) {
  bool bDouble = false;
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    if (line[i] != '\x1b') continue;
    if (line[i + 1] == '$') bDouble = true;
    if (line[i + 1] == '(') bDouble = false;
  }
  return !bDouble;
}

// The cut form of one paragraph: lines within the limit, each back in
// ASCII, each readable alone, and the soft breaks undone give the text.
void ExpectReadableLines(const std::string& sjis, size_t limit) {
  const std::string jis = ToJis(sjis);
  std::string cut;
  const bool bFlowed = WrapLines(cut, jis, limit);
  EXPECT_EQ(bFlowed, jis.size() > limit);
  for (const std::string& line : SplitCrLf(cut)) {
    EXPECT_LE(line.size(), limit) << line;
    EXPECT_TRUE(EndsInAscii(line)) << line;
    // Every byte of a double-byte run reads as a pair: no character split.
    std::string back;
    EXPECT_EQ(Codec::AppendIso2022JpAsSjis(back, line), Codec::DecodeEnd::kComplete) << line;
  }
  std::string rejoined;
  Iso2022JpToSjis(bFlowed ? Codec::DecodeFlowed(cut, true) : cut, rejoined);
  EXPECT_EQ(rejoined, sjis);
}

TEST(JapaneseLineLimitTest, LongKanjiRunIsCutBetweenCharactersAndReopened) {
  // 50 characters, many of whose JIS bytes are break characters.
  const std::string sjis =
      "日本語の文章、句読点。長い段落を送ります！確認してください？「テスト」ー・ぎ"
      "日本語の文章、句読点。長";
  const std::string jis = ToJis(sjis);
  ASSERT_EQ(jis.size(), 3u + 100u + 3u);
  std::string cut;
  ASSERT_TRUE(WrapLines(cut, jis, 76));
  // 34 characters fit with both escapes and the soft-break blank
  // (3 + 68 + 3 + 1 <= 76).
  const std::string body = jis.substr(3, 100);
  EXPECT_EQ(cut, kEscDouble + body.substr(0, 68) + kEscAscii + " \r\n" + kEscDouble + body.substr(68) + kEscAscii);
}

TEST(JapaneseLineLimitTest, LinesWithinTheLimitStayAsWritten) {
  const std::string sjis = "日本語の文章、句読点。\nhttp://example.com/" + std::string(100, 'p') + "\n";
  std::string cut;
  EXPECT_FALSE(WrapLines(cut, ToJis(sjis), 998));
  std::string back;
  Iso2022JpToSjis(cut, back);
  EXPECT_EQ(back, "日本語の文章、句読点。\r\nhttp://example.com/" + std::string(100, 'p') + "\r\n");
}

TEST(JapaneseLineLimitTest, MixedParagraphsStayReadable) {
  const char* const paragraphs[] = {
      "お世話になっております。先日の件について、資料を添付いたしましたので、ご確認のほどよろしくお願いいたします！"
      "不明な点がございましたら、お気軽にお問い合わせください？",
      "Re: 会議の日程 - 3/14 (火) 10:00-12:00; 場所は本社ビル 5F 会議室 A です。"
      "出席者: 山田、佐藤、鈴木。資料は前日までに共有します。",
      " 先頭の空白と>引用記号と From で始まる部分 From x のある、長い長い文章が続きます。さらに続きます。",
  };
  for (const char* paragraph : paragraphs) {
    for (const size_t limit : {20u, 33u, 76u}) {
      SCOPED_TRACE(limit);
      ExpectReadableLines(paragraph, limit);
    }
  }
}

TEST(JapaneseLineLimitTest, RandomMixesStayReadable) {
  const char* const pieces[] = {"日本", "、", "。", "！", "？", "「テスト」", "ー", "・",
                                "ぎ", "abc", " ", "-", ".", ",", "x;y", "? ", "漢字かな", ">", "From "};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string sjis;
    const int count = 5 + static_cast<int>(random() % 80);
    for (int i = 0; i < count; ++i) sjis += pieces[random() % std::size(pieces)];
    // Blanks at the end would be dropped as trailing blanks of the text.
    while (!sjis.empty() && sjis.back() == ' ') sjis.pop_back();
    SCOPED_TRACE(round);
    ExpectReadableLines(sjis, 20 + random() % 60);
  }
}

TEST(JapaneseLineLimitTest, AtTheProtocolLimit) {
  std::string sjis;
  for (int i = 0; i < 700; ++i) sjis += "漢a";
  ExpectReadableLines(sjis, 998);
}

}  // namespace
