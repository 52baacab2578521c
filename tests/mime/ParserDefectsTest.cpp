// The defects Load notes: which kind, on which part, at which byte of the
// text. Load's results for these texts are checked in MimePartTest.cpp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mime/MimeDefect.h"
#include "mime/MimePart.h"

// Found by argument lookup, so it lives beside the type.
void PrintTo(const LocatedMimeDefect& d, std::ostream* os) {
  *os << "{kind " << static_cast<int>(d.defect.kind) << ", offset " << d.defect.nOffset << ", path \""
      << d.strPartPath << "\"}";
}

namespace {

using Kind = MimeDefectKind;

const std::string kHeader = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
constexpr int32_t kEnd = -1;  // the offset is the text's length

struct Expected {
  Kind kind;
  int32_t nOffset;
  std::string strPath;
};

struct DefectCase {
  const char* label;
  std::string text;
  std::vector<Expected> defects;
};
void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.label; }

class ParserDefects : public testing::TestWithParam<DefectCase> {};

TEST_P(ParserDefects, AreNotedWhereTheyOccur) {
  const DefectCase& c = GetParam();
  CMimePart part;
  part.Load(c.text.data(), static_cast<int32_t>(c.text.size()));
  std::vector<LocatedMimeDefect> expected;
  for (const Expected& e : c.defects) {
    const int32_t offset = e.nOffset == kEnd ? static_cast<int32_t>(c.text.size()) : e.nOffset;
    expected.push_back(LocatedMimeDefect{MimeDefect{e.kind, offset}, e.strPath});
  }
  EXPECT_EQ(CollectMimeDefects(part), expected);
}

const int32_t kBody = static_cast<int32_t>(kHeader.size());

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserDefects,
    testing::Values(
        DefectCase{"well-formed multipart", kHeader + "pre\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--\r\nepi", {}},
        DefectCase{"closing delimiter ends the text without CR LF", kHeader + "--b\r\n\r\none\r\n--b--", {}},
        DefectCase{"single part with header and body", "Subject: x\r\n\r\nbody", {}},
        DefectCase{"last part runs to the end", kHeader + "--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n",
                   {{Kind::kMissingClosingBoundary, kEnd, ""}}},
        DefectCase{"no delimiter at all", kHeader + "only a preamble\r\n", {{Kind::kMissingClosingBoundary, kEnd, ""}}},
        DefectCase{"empty multipart body", kHeader, {{Kind::kMissingClosingBoundary, kEnd, ""}}},
        DefectCase{"delimiter line cut before its CR LF", kHeader + "pre\r\n--b",
                   {{Kind::kMissingClosingBoundary, kEnd, ""}}},
        DefectCase{"inner multipart unclosed, outer closed",
                   kHeader + "--b\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n\r\nx\r\n--b--\r\n",
                   {{Kind::kMissingClosingBoundary, kBody + 64, "1"}}},
        DefectCase{"second child's header cut off",
                   kHeader + "--b\r\n\r\none\r\n--b\r\nContent-Type: te",
                   {{Kind::kMissingClosingBoundary, kEnd, ""}, {Kind::kUnreadableHeader, kEnd, "2"}}},
        DefectCase{"child text without an empty line is lost", kHeader + "--b\r\nno header line\r\n--b--\r\n",
                   {{Kind::kUnreadableHeader, kBody + 19, "1"}}},
        DefectCase{"child header without empty line",
                   kHeader + "--b\r\nContent-Type: text/plain\r\n\r\n--b--\r\n",
                   {{Kind::kHeaderWithoutEmptyLine, kBody + 31, "1"}}},
        DefectCase{"header runs to the end", "Subject: x\r\nTo: y\r\n", {{Kind::kHeaderWithoutEmptyLine, kEnd, ""}}},
        DefectCase{"header stops at a NUL byte", std::string("Subject: x\r\n\0body", 17),
                   {{Kind::kHeaderWithoutEmptyLine, 12, ""}}},
        DefectCase{"header stops at a bare CR", "Subject: x\r\n\rbody", {{Kind::kHeaderWithoutEmptyLine, 12, ""}}},
        DefectCase{"field without CR LF", "Subject: x\r\nTo: cut", {{Kind::kUnreadableHeader, kEnd, ""}}},
        DefectCase{"bare LF line ends", "Subject: a\nb\n\nbody", {{Kind::kUnreadableHeader, kEnd, ""}}},
        DefectCase{"multipart without boundary parameter", "Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\none\r\n",
                   {{Kind::kMultipartWithoutBoundary, 0, ""}}},
        DefectCase{"child multipart without boundary, offset at the child",
                   kHeader + "--b\r\nContent-Type: multipart/related\r\n\r\nx\r\n--b--\r\n",
                   {{Kind::kMultipartWithoutBoundary, kBody + 5, "1"}}},
        DefectCase{"empty text", "", {}}));

TEST(ParserDefects, NestingCutAtTheDepthLimitIsNotedOnTheDeepestPart) {
  std::string text;
  std::vector<int32_t> starts;
  for (int32_t i = 0; i <= CMimePart::kMaxNestingDepth + 1; ++i) {
    starts.push_back(static_cast<int32_t>(text.size()));
    const std::string boundary = "L" + std::to_string(i) + "x";
    text += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
  }
  text += "\r\ninnermost\r\n";
  CMimePart part;
  part.Load(text.data(), static_cast<int32_t>(text.size()));

  std::string deepest = "1";
  for (int32_t i = 1; i < CMimePart::kMaxNestingDepth; ++i) deepest += ".1";
  const std::vector<LocatedMimeDefect> defects = CollectMimeDefects(part);
  // Every split level runs to the end unclosed; the part at the limit is
  // kept whole, so the levels inside it are never reached.
  ASSERT_EQ(defects.size(), static_cast<size_t>(CMimePart::kMaxNestingDepth) + 1);
  EXPECT_EQ(defects.back(), (LocatedMimeDefect{
                                MimeDefect{Kind::kNestingTooDeep, starts[CMimePart::kMaxNestingDepth]}, deepest}));
  for (size_t i = 0; i + 1 < defects.size(); ++i) {
    EXPECT_EQ(defects[i].defect.kind, Kind::kMissingClosingBoundary) << i;
    EXPECT_EQ(defects[i].defect.nOffset, static_cast<int32_t>(text.size())) << i;
  }
}

// The parts of all levels share one budget: a message of tiny parts stops
// being split at kMaxParts, whether they are side by side or inside one
// another's children, and the first part not read is noted where it starts.
TEST(ParserDefects, PartsPastTheLimitAreNotRead) {
  const std::string part = "--b\r\n\r\nx\r\n";
  for (const int32_t nested : {0, 1}) {
    std::string text = kHeader;
    int32_t budget = CMimePart::kMaxParts;
    if (nested == 1) {
      // One child holding the rest: it counts as a part itself.
      text += "--b\r\nContent-Type: multipart/mixed; boundary=c\r\n\r\n";
      --budget;
    }
    const std::string unit = nested == 1 ? "--c\r\n\r\nx\r\n" : part;
    for (int32_t i = 0; i < budget; ++i) text += unit;
    const int32_t firstUnread = static_cast<int32_t>(text.size());
    text += unit + unit + (nested == 1 ? "--c--\r\n--b--\r\n" : "--b--\r\n");
    CMimePart message;
    message.Load(text.data(), static_cast<int32_t>(text.size()));
    const CMimePart& holder = nested == 1 ? *message.m_parts.at(0) : message;
    EXPECT_EQ(holder.m_parts.size(), static_cast<size_t>(budget)) << nested;
    const std::vector<LocatedMimeDefect> defects = CollectMimeDefects(message);
    ASSERT_EQ(defects.size(), 1u) << nested;
    EXPECT_EQ(defects[0], (LocatedMimeDefect{MimeDefect{Kind::kTooManyParts, firstUnread}, nested == 1 ? "1" : ""}));
  }
  // Up to the limit nothing is lost.
  std::string whole = kHeader;
  for (int32_t i = 0; i < CMimePart::kMaxParts; ++i) whole += part;
  whole += "--b--\r\n";
  CMimePart message;
  message.Load(whole.data(), static_cast<int32_t>(whole.size()));
  EXPECT_EQ(message.m_parts.size(), static_cast<size_t>(CMimePart::kMaxParts));
  EXPECT_TRUE(CollectMimeDefects(message).empty());
}

TEST(ParserDefects, ReloadAndClearForgetTheOldOnes) {
  const std::string broken = kHeader + "--b\r\n\r\none\r\n";
  CMimePart part;
  part.Load(broken.data(), static_cast<int32_t>(broken.size()));
  part.Load(broken.data(), static_cast<int32_t>(broken.size()));
  EXPECT_EQ(part.m_defects.size(), 1u);
  part.Clear();
  EXPECT_TRUE(part.m_defects.empty());
}

// A quoted-printable body that ends in "=" is cut inside an escape, as a
// base64 one can be inside a group: noted where the part's content ends.
TEST(ParserDefects, TruncationIsNotedAtTheContentEnd) {
  const std::string qp = "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  const std::string cutChild = "--b\r\n" + qp + "ab=";
  const struct {
    std::string text;
    std::vector<LocatedMimeDefect> defects;
  } cases[] = {
      {qp + "abc", {}},
      {qp + "abc=", {{MimeDefect{Kind::kTruncatedContent, static_cast<int32_t>(qp.size()) + 4}, ""}}},
      // The child's content ends before the CR LF of the next delimiter.
      {kHeader + cutChild + "\r\n--b--\r\n",
       {{MimeDefect{Kind::kTruncatedContent, kBody + static_cast<int32_t>(cutChild.size())}, "1"}}},
  };
  for (const auto& c : cases) {
    CMimePart part;
    part.Load(c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(CollectMimeDefects(part), c.defects) << c.text;
  }
}

}  // namespace

namespace {

// Base64 and quoted-printable decoding report a body cut off
// in the middle of a group or an escape; a complete body followed by the
// POP3 end-of-data line is no defect.
TEST(ParserDefects, CutBase64AndQuotedPrintableBodiesAreNoted) {
  const std::string b64 = "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string qp = "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  const struct {
    const char* label;
    std::string text;
    bool bTruncated;
  } cases[] = {
      {"whole base64", b64 + "YWJj\r\n", false},
      {"whole base64 with padding", b64 + "YWI=\r\n", false},
      {"whole base64 before the end-of-data line", b64 + "YWJj\r\n.\r\n", false},
      {"base64 cut inside a group", b64 + "YWJjZA", true},
      {"base64 cut inside a group before the end-of-data line", b64 + "YWJjZ\r\n.\r\n", true},
      {"whole quoted-printable", qp + "caf=C3=A9\r\n", false},
      {"quoted-printable cut inside an escape", qp + "caf=C", true},
  };
  for (const auto& c : cases) {
    CMimePart part;
    part.Load(c.text.data(), static_cast<int32_t>(c.text.size()));
    bool truncated = false;
    for (const LocatedMimeDefect& d : CollectMimeDefects(part)) {
      truncated = truncated || d.defect.kind == Kind::kTruncatedContent;
    }
    EXPECT_EQ(truncated, c.bTruncated) << c.label;
  }
}

}  // namespace
