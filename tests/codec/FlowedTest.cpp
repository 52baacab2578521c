// format=flowed (RFC 3676): rejoining soft-broken lines with and without
// delsp, quote depths and space-stuffing; and cutting a long line at given
// break positions so that decoding gives it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/Flowed.h"

namespace {

// One decoder row: the text as received, whether delsp applies, and the exact text expected back,
// line ends included. The encoder tests below also call DecodeFlowed, so a cut line has to rejoin
// to the original plus CRLF.
struct FlowedCase {
  const char* name;
  std::string_view in;
  bool bDelSp;
  std::string_view out;
};

class FlowedDecodeTest : public testing::TestWithParam<FlowedCase> {};

TEST_P(FlowedDecodeTest, Rejoins) {
  const FlowedCase& c = GetParam();
  EXPECT_EQ(Codec::DecodeFlowed(c.in, c.bDelSp), c.out);
}

// A soft break joins only lines of equal quote depth: "> a " before "> b" gives "> a b", but
// before an unquoted "b" it keeps its blank and its line end. Unstuffing takes one space, so "  x"
// becomes " x".
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowedDecodeTest,
    testing::Values(FlowedCase{"SoftBreakKeepsSpace", "one \r\ntwo\r\n", false, "one two\r\n"},
                    FlowedCase{"DelSpDropsSpace", "日本 \r\n語\r\n", true, "日本語\r\n"},
                    FlowedCase{"HardBreakStays", "one\r\ntwo\r\n", false, "one\r\ntwo\r\n"},
                    FlowedCase{"SpaceStuffingUndone", " From me\r\n  x\r\n", false, "From me\r\n x\r\n"},
                    FlowedCase{"QuotedJoinSameDepth", "> a \r\n> b\r\n>> c\r\n", false, "> a b\r\n>> c\r\n"},
                    FlowedCase{"DepthChangeEndsParagraph", "> a \r\nb\r\n", false, "> a \r\nb\r\n"},
                    FlowedCase{"SignatureNeverFlows", "-- \r\nme\r\n", false, "-- \r\nme\r\n"},
                    FlowedCase{"LastLineWithoutEnd", "a \r\nb", false, "a b"},
                    FlowedCase{"FlowedLastLine", "a \r\n", false, "a \r\n"},
                    FlowedCase{"BareLf", "a \nb\n", false, "a b\r\n"}),
    [](const testing::TestParamInfo<FlowedCase>& info) { return info.param.name; });

// Offsets after every blank of the line.
std::vector<size_t> AfterBlanks(std::string_view line) {
  std::vector<size_t> breaks;
  for (size_t i = 0; i < line.size(); ++i) {
    // The offset is that of the next line's first byte, which leaves the blank at the end of the
    // line before, where it marks the soft break.
    if (line[i] == ' ') breaks.push_back(i + 1);
  }
  return breaks;
}

TEST(FlowedEncode, CutsAtTheLastAllowedBreakWithinTheLimit) {
  const std::string line = "aaaa bbbb cccc dddd";
  std::string out;
  Codec::AppendFlowedLine(out, line, 10, AfterBlanks(line), false);
  EXPECT_EQ(out, "aaaa bbbb \r\ncccc dddd\r\n");
  EXPECT_EQ(Codec::DecodeFlowed(out, false), line + "\r\n");
}

TEST(FlowedEncode, DelSpAddsTheSoftBreakSpaceAndStuffs) {
  // Cuts between any two characters (as between Japanese characters).
  const std::string line = "abcd>efgh";
  std::vector<size_t> everywhere;
  for (size_t k = 1; k < line.size(); ++k) everywhere.push_back(k);
  std::string out;
  // The added space counts towards the limit of 5, as in "abcd ". The rest starts with ">", which
  // would read as a quote mark, so it is stuffed; " >ef " is then 5 characters too.
  Codec::AppendFlowedLine(out, line, 5, everywhere, true);
  EXPECT_EQ(out, "abcd \r\n >ef \r\ngh\r\n");
  EXPECT_EQ(Codec::DecodeFlowed(out, true), line + "\r\n");
}

TEST(FlowedEncode, LineWithoutUsableBreakRunsLong) {
  const std::string line = "unbreakable-word and more";
  std::string out;
  // The first break, at offset 17, is already past the limit of 8 and is taken anyway. "and more"
  // is exactly 8 and stays whole.
  Codec::AppendFlowedLine(out, line, 8, AfterBlanks(line), false);
  EXPECT_EQ(out, "unbreakable-word \r\nand more\r\n");
  EXPECT_EQ(Codec::DecodeFlowed(out, false), line + "\r\n");
}

}  // namespace
