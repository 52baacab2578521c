// Transfer forms of part contents: base64, line ends and the line limit,
// quoted-printable, the automatic choice; and the transport's dot-stuffing
// of what they make.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/Flowed.h"
#include "mime/BodyEncoding.h"
#include "mime/SmtpMessage.h"
#include "smtp/DotStuffer.h"
#include "support/TextHelpers.h"

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

std::vector<std::string> SplitCrLf(const std::string& text) { return SplitLines(text, "\r\n"); }

// ---- WrapLines: line ends and the line limit ----

TEST(WrapLinesTest, LinesAsWrittenUnlessOneIsTooLong) {
  // The limit counts the blank of a soft break but not the CR LF. With a limit of 10, 25 letters
  // are cut into 9, 9 and 7, the first two lines filled to 10 by their blank. In the UTF-8 case
  // seven letters, one two-byte character and the blank make exactly 10, so the second character
  // moves down whole.
  struct Case {
    const char* what;
    std::string in;
    size_t limit;
    std::string out;
    bool bFlowed;
  } cases[] = {
      {"empty", "", 998, "", false},
      {"lines up to the limit stay", Repeat('a', 998) + "\r\n" + Repeat('b', 100), 998,
       Repeat('a', 998) + "\r\n" + Repeat('b', 100), false},
      {"no cut at 76 in a sentence or URL", "see http://example.com/" + Repeat('p', 80), 998,
       "see http://example.com/" + Repeat('p', 80), false},
      {"lone LF becomes CR LF", "a\nb\n", 998, "a\r\nb\r\n", false},
      {"lone CR becomes CR LF", "a\rb", 998, "a\r\nb", false},
      {"mixed ends", "a\r\nb\nc\rd", 998, "a\r\nb\r\nc\r\nd", false},
      {"empty lines kept", "a\n\n\nb", 998, "a\r\n\r\n\r\nb", false},
      {"trailing blanks and leading '>' stay in a fixed text", "a  \r\n> q\r\nFrom x", 998,
       "a  \r\n> q\r\nFrom x", false},
      // A too long line makes the text flowed: soft breaks ("x \r\n"),
      // trailing blanks before hard breaks gone, lines space-stuffed.
      {"long line cut with soft breaks", Repeat('a', 25), 10,
       Repeat('a', 9) + " \r\n" + Repeat('a', 9) + " \r\n" + Repeat('a', 7), true},
      {"flowed: trailing blanks go and stuffing applies", "x  \n>q\nFrom y\n" + Repeat('a', 12) + "\n", 10,
       "x\r\n >q\r\n From y\r\n" + Repeat('a', 9) + " \r\naaa\r\n", true},
      {"flowed: a piece that starts with a blank is stuffed", Repeat('a', 9) + " b", 10,
       Repeat('a', 9) + " \r\n  b", true},
      {"flowed: the signature separator keeps its blank", "-- \n" + Repeat('a', 11), 10,
       "-- \r\n" + Repeat('a', 9) + " \r\naa", true},
      {"UTF-8 characters are not split", "aaaaaaa\xc3\xa9\xc3\xa9", 10, "aaaaaaa\xc3\xa9 \r\n\xc3\xa9", true},
  };
  for (const Case& c : cases) {
    // Starting from old text shows that the result replaces what the string held, even when the
    // input is empty.
    std::string out = "stale";
    EXPECT_EQ(WrapLines(out, c.in, c.limit), c.bFlowed) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
}

TEST(WrapLinesTest, FlowedTextDecodesToTheOriginalLines) {
  // With a limit of 998 a cut line has 997 bytes of text, so the 2500 letters need three lines and
  // the 999 letters two.
  const std::string text = "short\r\n" + Repeat('x', 2500) + "\r\n> quoted\r\n" + Repeat('y', 999);
  std::string out;
  ASSERT_TRUE(WrapLines(out, text, 998));
  for (const std::string& line : SplitCrLf(out)) EXPECT_LE(line.size(), 998u);
  // Getting the text back requires the decoder to drop the blank of each soft break as well as the
  // one stuffed before "> quoted".
  EXPECT_EQ(Codec::DecodeFlowed(out, true), text);
}

// ---- quoted-printable ----

TEST(QuotedPrintableTest, EscapesAndSoftBreaks) {
  // A line that goes on needs its last column for the "=" of the soft break, hence 75 letters and
  // "=" out of 80, while 76 letters that end the text fit as they are. An escape is never split:
  // after 73 letters "=3D" would fill column 76 and leave no room for the break, so it moves down
  // whole.
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"empty", "", ""},
      {"equals sign", "a=b", "a=3Db"},
      {"high byte", "\xE9", "=E9"},
      {"control byte, tab kept inside", "a\x01\tb", "a=01\tb"},
      {"blank before line end", "ab \r\nc", "ab=20\r\nc"},
      {"tab at text end", "ab\t", "ab=09"},
      {"80 letters", Repeat('a', 80), Repeat('a', 75) + "=\r\n" + Repeat('a', 5)},
      {"escape at position 74 moves to the next line", Repeat('a', 74) + "=" + Repeat('b', 5),
       Repeat('a', 74) + "=\r\n=3D" + Repeat('b', 5)},
      {"escape at position 73 moves to the next line", Repeat('a', 73) + "=" + Repeat('b', 5),
       Repeat('a', 73) + "=\r\n=3D" + Repeat('b', 5)},
      {"escaped blank pushes the line over 76", Repeat('a', 75) + " ",
       Repeat('a', 75) + "=\r\n=20"},
      {"76 bytes stay", Repeat('a', 76), Repeat('a', 76)},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EncodeQuotedPrintable(out, c.in);
    EXPECT_EQ(out, c.out) << c.what;
    for (const std::string& line : SplitCrLf(out)) EXPECT_LE(line.size(), 76u) << c.what;
  }
}

// ---- ChooseEncoding ----

TEST(ChooseEncodingTest, PicksByPrintableShareAndLineLength) {
  std::string image(2000, '\0');
  std::mt19937 random(3);
  for (char& b : image) b = static_cast<char>(random());
  // These two strings of 100 bytes sit on either side of the threshold: 90 printable bytes still
  // give 8bit (2), 89 give base64 (4).
  std::string ninetyPercent = Repeat('a', 90) + Repeat('\x01', 10);
  std::string eightyNine = Repeat('a', 89) + Repeat('\x01', 11);
  // The expected numbers are the encodings that EncodeContent takes: 1 is 7bit, 2 is 8bit, 3 is
  // quoted-printable and 4 is base64. The first line may be one byte longer than later ones before
  // it counts as long, and a last line without CR is not measured.
  struct Case {
    const char* what;
    std::string in;
    int32_t expected;
  } cases[] = {
      {"plain English", "Hello there.\r\nSee you soon.\r\n", 1},
      {"100-byte line ending in CR LF", Repeat('a', 100) + "\r\n", 3},
      {"100-byte last line without CR", "a\r\n" + Repeat('a', 100), 1},
      {"first line of 77 bytes is not long", Repeat('a', 77) + "\r\n", 1},
      {"first line of 78 bytes is long", Repeat('a', 78) + "\r\n", 3},
      {"later line of 77 bytes is long", "a\r\n" + Repeat('a', 77) + "\r\n", 3},
      {"some bytes above 126", "caf\xE9 au lait, tr\xE8s bon\r\n", 2},
      {"exactly 90 % printable", ninetyPercent, 2},
      {"89 % printable", eightyNine, 4},
      {"image bytes", image, 4},
      {"nothing", "", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseEncoding(c.in.data(), c.in.size()), c.expected) << c.what;
  }
}

// ---- EncodeContent: encodings and names; its lines dot-stuffed on the way ----

TEST(EncodeContentTest, NamesAndForms) {
  // None of these bytes is printable, so encoding 0 settles on base64. The first 57 bytes fill a
  // line of 76 characters, the other 43 make 60 with two padding signs, and no line break follows
  // the last line.
  const std::string hundred(100, '\x07');
  struct Case {
    const char* what;
    int32_t encoding;
    std::string content;
    std::string name;
    std::string out;
  } cases[] = {
      {"7bit", 1, "abc", "7bit", "abc"},
      {"8bit", 2, "caf\xE9", "8bit", "caf\xE9"},
      {"quoted-printable", 3, "a=b", "quoted-printable", "a=3Db"},
      {"base64", 4, "abc", "base64", "YWJj"},
      {"automatic picks base64 for binary", 0, hundred, "base64",
       "BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcH\r\n"
       "BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw=="},
      {"unknown encoding: empty, name untouched", 9, "abc", "(kept)", ""},
      {"text encodings stop at a NUL", 1, std::string("ab\0cd", 5), "7bit", "ab"},
      {"base64 keeps NULs", 4, std::string("\0\0\0", 3), "base64", "AAAA"},
      {"empty base64", 4, "", "base64", ""},
  };
  for (const Case& c : cases) {
    std::string content = c.content;
    // The marker shows whether the name was written: a known encoding must replace it, an unknown
    // one must leave it alone.
    std::string name = "(kept)";
    CSmtpMessage::EncodeContent(c.encoding, content, name);
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(content, c.out) << c.what;
  }
}

TEST(EncodeContentTest, RawBytesTakeThePlaceOfTheText) {
  std::string file(100, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  std::string content = "ignored";
  std::string name;
  CSmtpMessage::EncodeContent(4, content, name, file.data(), file.size());
  const std::vector<std::string> lines = SplitCrLf(content);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[1].size(), 60u);
  std::string decoded;
  EXPECT_EQ(Codec::AppendBase64Decoded(decoded, lines[0] + lines[1]), Codec::DecodeEnd::kComplete);
  EXPECT_EQ(decoded, file);
}

// What the encodings leave at a line start is stuffed by the transport,
// whichever pieces the text goes out in.
TEST(EncodeContentTest, DotStuffingOnTheWay) {
  struct Case {
    const char* what;
    int32_t encoding;
    std::string content;
    std::string out;
  } cases[] = {
      {"a lone dot line", 1, "a\r\n.\r\nb", "a\r\n..\r\nb"},
      {"leading dot", 1, ".hidden\r\nx", "..hidden\r\nx"},
      {"two dots at a line start", 1, "a\r\n..b", "a\r\n...b"},
      {"dot inside a line stays", 1, "a.b", "a.b"},
      {"dot after a bare line feed", 1, "a\n.\r\nb", "a\r\n..\r\nb"},
      {"dot that a soft break brings to a line start", 1, Repeat('a', 997) + ".x",
       Repeat('a', 997) + " \r\n..x"},
      {"quoted-printable lone dot", 3, "x\r\n.\r\n", "x\r\n..\r\n"},
      {"lone CR before a dot", 1, "a\r.\r", "a\r\n..\r\n"},
  };
  for (const Case& c : cases) {
    std::string content = c.content;
    std::string name;
    CSmtpMessage::EncodeContent(c.encoding, content, name);
    EXPECT_EQ(CDotStuffer::AddedBy(content), c.out.size() - content.size()) << c.what;
    for (size_t cut = 0; cut <= content.size(); ++cut) {
      CDotStuffer stuffer;
      std::string out(2 * content.size(), '\0');
      size_t made = stuffer.Stuff(std::string_view(content).substr(0, cut), out.data());
      made += stuffer.Stuff(std::string_view(content).substr(cut), out.data() + made);
      out.resize(made);
      ASSERT_EQ(out, c.out) << c.what << ", cut at " << cut;
    }
  }
}

}  // namespace
