// Loading whole entities into part trees, and the received message's
// attachment test.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/Base64.h"
#include "mime/MimePart.h"
#include "mime/ReceivedMessage.h"

namespace {

using namespace std::string_literals;

// Loads whole messages into trees of CMimePart and compares the tree, the decoded contents and the
// number of bytes read with what the text says. Load reads the header first; a multipart body is
// then split at its boundary into child parts, each loaded in the same way, and other bodies are
// decoded as their transfer encoding asks. LoadInPlace has to give the same tree, but may leave
// the content in the caller's buffer. The last tests use CReceivedMessage, which is loaded through
// this same helper, for the attachment check and for randomly damaged input.
int32_t LoadInto(CMimePart& part, const std::string& text) {
  return part.Load(text.data(), static_cast<int32_t>(text.size()));
}

// Gives an empty string for a part without content as well as for one whose content is empty,
// since GetContent leaves the string alone when there is none. Tests that must tell these apart
// look at m_pContent.
std::string ContentOf(const CMimePart& part) {
  std::string content;
  part.GetContent(content);
  return content;
}

// The fields as (name, value) pairs.
std::vector<std::pair<std::string, std::string>> FieldsOf(const CMimePart& part) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const CMimeHeaderField& field : part.m_fields) fields.emplace_back(field.m_strName, field.m_strValue);
  return fields;
}

// Ends right behind the closing delimiter, so its size is also the expected result when an
// epilogue is appended. The base64 line decodes to the bytes 0, 1, 0.
const std::string kMultipart =
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "This is a multipart message in MIME format\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "first\r\n"
    "--b1\r\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEA\r\n"
    "--b1--\r\n";

TEST(PartLoad, MultipartKeepsThePreambleAndSplitsTheParts) {
  const std::string text = kMultipart + "epilogue\r\n";
  CMimePart part;
  EXPECT_EQ(LoadInto(part, text), static_cast<int32_t>(kMultipart.size()));
  // Unlike the content of a part, the preamble keeps the CR LF in front of the first delimiter,
  // hence two line ends here.
  EXPECT_EQ(ContentOf(part), "This is a multipart message in MIME format\r\n\r\n");
  ASSERT_EQ(part.m_parts.size(), 2u);
  EXPECT_EQ(ContentOf(*part.m_parts[0]), "first");  // the CR LF before "--" is the delimiter's
  EXPECT_EQ(ContentOf(*part.m_parts[1]), std::string("\0\1\0", 3));
  EXPECT_EQ(part.m_parts[1]->GetName(), "a.bin");
  EXPECT_TRUE(part.m_parts[0]->m_parts.empty());
}

struct ShapeCase {
  const char* label;
  std::string body;  // after a multipart header with boundary "b"
  // Counted from the start of the body; the test adds the length of the header.
  int32_t result;    // -1: the whole text
  const char* content;
  bool hasContent;
  std::vector<std::string> children;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

class MultipartShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(MultipartShapes, SplitAsDelimitersSay) {
  const std::string header = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  const std::string text = header + GetParam().body;
  CMimePart part;
  const int32_t expected = GetParam().result < 0 ? static_cast<int32_t>(text.size())
                                                 : static_cast<int32_t>(header.size()) + GetParam().result;
  EXPECT_EQ(LoadInto(part, text), expected);
  std::string content = "untouched";
  // GetContent stands on the left so that it runs in every case and fills content for the
  // comparison below. The pointer test covers content that is present but empty.
  EXPECT_EQ(part.GetContent(content) > 0 || part.m_pContent != nullptr, GetParam().hasContent);
  if (GetParam().hasContent) {
    EXPECT_EQ(content, GetParam().content);
  }
  ASSERT_EQ(part.m_parts.size(), GetParam().children.size());
  for (size_t i = 0; i < part.m_parts.size(); ++i) EXPECT_EQ(ContentOf(*part.m_parts[i]), GetParam().children[i]) << i;
}

// A delimiter needs a line start, the exact case and nothing but blanks up to the line end, so
// --b-x and --bb are ordinary text. In the row that closes at once, 5 bytes of preamble and 7 of
// delimiter line give 12, and "after" is not read. Without a closing delimiter the last part keeps
// its final CR LF, since no delimiter claims it. A delimiter at the very end of the text opens no
// part.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultipartShapes,
    testing::Values(
        ShapeCase{"delimiter right after the header: no preamble", "--b\r\n\r\none\r\n--b--\r\n", -1, "", false, {"one"}},
        ShapeCase{"closing delimiter first", "pre\r\n--b--\r\nafter\r\n", 12, "pre\r\n", true, {}},
        ShapeCase{"no closing delimiter: the last part runs to the end", "--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n", -1, "",
                  false, {"one", "two\r\n"}},
        ShapeCase{"delimiter at the very end without CR LF", "pre\r\n--b", -1, "pre\r\n", true, {}},
        ShapeCase{"a line that only starts with the delimiter is none", "--b-x\r\n\r\none\r\n--b--\r\n", -1,
                  "--b-x\r\n\r\none\r\n", true, {}},
        ShapeCase{"a longer boundary inside a part", "--b\r\n\r\none\r\n--bb\r\ntwo\r\n--b--\r\n", -1, "", false,
                  {"one\r\n--bb\r\ntwo"}},
        ShapeCase{"blanks after a delimiter", "--b \t\r\n\r\none\r\n--b-- \r\n", -1, "", false, {"one"}},
        ShapeCase{"boundary case matters", "--B\r\n\r\none\r\n", -1, "--B\r\n\r\none\r\n", true, {}},
        ShapeCase{"delimiter must follow a line end", "x--b\r\n\r\none\r\n", -1, "x--b\r\n\r\none\r\n", true, {}},
        ShapeCase{"part without header", "--b\r\nno header line\r\n--b--\r\n", -1, "", false, {""}},
        ShapeCase{"empty body", "", -1, "", false, {}}));

TEST(PartLoad, MultipartWithoutBoundaryIsOneContent) {
  const std::string text = "Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\none\r\n";
  CMimePart part;
  EXPECT_EQ(LoadInto(part, text), static_cast<int32_t>(text.size()));
  EXPECT_EQ(ContentOf(part), "--b\r\n\r\none\r\n");
  EXPECT_TRUE(part.m_parts.empty());
}

TEST(PartLoad, NestedMultipartGivesAChildWithChildren) {
  const std::string text =
      "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
      "--outer\r\n"
      "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\n\r\nplain\r\n--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--inner--\r\n"
      "--outer\r\n\r\nlast\r\n--outer--\r\n";
  CMimePart part;
  EXPECT_EQ(LoadInto(part, text), static_cast<int32_t>(text.size()));
  ASSERT_EQ(part.m_parts.size(), 2u);
  // The inner closing delimiter ends just the inner list; the text after it up to --outer adds no
  // third child.
  ASSERT_EQ(part.m_parts[0]->m_parts.size(), 2u);
  EXPECT_EQ(ContentOf(*part.m_parts[0]->m_parts[0]), "plain");
  EXPECT_EQ(ContentOf(*part.m_parts[0]->m_parts[1]), "<p>html</p>");
  EXPECT_EQ(ContentOf(*part.m_parts[1]), "last");
}

TEST(PartLoad, DeepNestingStopsSplittingAtTheDepthLimit) {
  // Thousands of levels, each a multipart with its own boundary.
  const int levels = 5000;
  std::string text;
  for (int i = 0; i < levels; ++i) {
    // The final x keeps one boundary from being the beginning of another, as L1 would be of L10.
    const std::string boundary = "L" + std::to_string(i) + "x";
    text += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
  }
  text += "\r\ninnermost\r\n";
  CMimePart part;
  EXPECT_EQ(LoadInto(part, text), static_cast<int32_t>(text.size()));
  const CMimePart* level = &part;
  int depth = 0;
  // Walks down in a loop, so the depth of the tree costs this test no stack.
  while (!level->m_parts.empty()) {
    ASSERT_EQ(level->m_parts.size(), 1u);
    level = level->m_parts[0].get();
    ++depth;
  }
  EXPECT_EQ(depth, CMimePart::kMaxNestingDepth);
  // The deepest part keeps the rest as it stands, unsplit.
  EXPECT_EQ(level->GetBoundary(), "L64x");
  const std::string rest = ContentOf(*level);
  EXPECT_EQ(rest.substr(0, 8), "--L64x\r\n");
  EXPECT_NE(rest.find("innermost"), std::string::npos);
}

TEST(PartLoad, TransferEncodingsOfASinglePart) {
  // Load reports the whole text as read even where decoding stops earlier, as at the line with the
  // single dot or at invalid base64. The name of the encoding is compared with its trailing blank,
  // so "base64 " is not recognized and AAEA stays as it is.
  struct Case {
    const char* label;
    std::string text;
    std::string content;
  } cases[] = {
      {"base64 stops at the end-of-data line",
       "Content-Transfer-Encoding: base64\r\n\r\nAAEAAg==\r\n.\r\n", std::string("\0\1\0\2", 4)},
      {"7bit keeps the end-of-data line", "Content-Type: text/plain\r\n\r\nline\r\n.\r\n", "line\r\n.\r\n"},
      {"no Content-Type is text, whole body", "Subject: x\r\n\r\nbody", "body"},
      {"quoted-printable", "Content-Transfer-Encoding: Quoted-Printable\r\n\r\na=3Db=\r\nc", "a=bc"},
      {"a trailing blank gives the identity coder", "Content-Transfer-Encoding: base64 \r\n\r\nAAEA", "AAEA"},
      {"invalid base64 decodes nothing", "Content-Transfer-Encoding: base64\r\n\r\n!!!!", ""},
  };
  for (const Case& c : cases) {
    CMimePart part;
    EXPECT_EQ(LoadInto(part, c.text), static_cast<int32_t>(c.text.size())) << c.label;
    EXPECT_EQ(ContentOf(part), c.content) << c.label;
    // Content that decodes to nothing still has a buffer; a null pointer would mean that there was
    // no body to read.
    ASSERT_NE(part.m_pContent, nullptr) << c.label;
    EXPECT_EQ(part.m_pContent[static_cast<size_t>(part.m_nContentSize)], '\0') << c.label;  // NUL after the bytes
  }
}

// The content decoded where the body lies must be what a separate buffer
// gets, defects included; a base64 or 7bit single part then holds no copy.
TEST(PartLoad, InPlaceGivesWhatLoadGives) {
  std::mt19937 random(5);
  // Captures the generator by reference, so each call continues the sequence and the bodies
  // differ, yet the fixed seed makes them the same in each run.
  const auto base64Body = [&random](size_t bytes) {
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(random());
    std::string encoded;
    Codec::AppendBase64(encoded, data, 76, true);
    return encoded;
  };
  const std::string kBase64 = "Subject: s\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  struct Case {
    std::string text;
    bool bInPlace;  // the content lies in the text
  };
  std::vector<Case> cases = {
      {kBase64 + "AAEAAg==\r\n.\r\n", true},
      {kBase64 + "AAEAAgM\r\n.\r\n", true},             // a cut group
      {kBase64 + "AAEAAg==\r\nAAEA\r\n", true},         // data after the padding
      {kBase64 + "AAE AAg!!\r\n", true},                // stops at a blank
      {kBase64, false},                                 // no body
      {"Content-Type: text/plain\r\n\r\nline\r\n\0x\r\n.\r\n"s, true},
      {"Content-Transfer-Encoding: quoted-printable\r\n\r\na=3Db=\r\nc", false},
      {kMultipart, false},
      {"Subject: cut", false},
  };
  // Sizes 1, 2 and 3 end with two, one and no padding characters, and 11 to 13 go through the same
  // endings behind full groups. 57 bytes make exactly 76 characters and 58 begin another group;
  // 65537 is just above the range of 16 bits.
  for (size_t bytes : {1, 2, 3, 11, 12, 13, 57, 58, 1000, 65537}) cases.push_back({kBase64 + base64Body(bytes), true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    CMimePart copied;
    const int32_t loaded = LoadInto(copied, c.text);
    // LoadInPlace writes into its buffer, so it gets a copy and the row stays intact. The copy is
    // declared before the part because ContentView can point into it and it must live longer.
    std::string text = c.text;
    CMimePart inPlace;
    EXPECT_EQ(inPlace.LoadInPlace(text.data(), static_cast<int32_t>(text.size())), loaded);
    EXPECT_EQ(inPlace.ContentView(), copied.ContentView());
    EXPECT_EQ(ContentOf(inPlace), ContentOf(copied));
    EXPECT_EQ(inPlace.m_defects, copied.m_defects);
    EXPECT_EQ(inPlace.m_parts.size(), copied.m_parts.size());
    EXPECT_EQ(FieldsOf(inPlace), FieldsOf(copied));
    for (size_t i = 0; i < inPlace.m_parts.size() && i < copied.m_parts.size(); ++i) {
      EXPECT_EQ(FieldsOf(*inPlace.m_parts[i]), FieldsOf(*copied.m_parts[i])) << i;
      EXPECT_EQ(ContentOf(*inPlace.m_parts[i]), ContentOf(*copied.m_parts[i])) << i;
    }
    const std::string_view view = inPlace.ContentView();
    // An empty view is excluded first, as its pointer says nothing about where content lies.
    EXPECT_EQ(!view.empty() && view.data() >= text.data() && view.data() < text.data() + text.size(), c.bInPlace);
    // Content left in the text must not be held a second time; otherwise the part owns a buffer
    // exactly when the copying load made one.
    EXPECT_EQ(inPlace.m_pContent == nullptr, c.bInPlace || copied.m_pContent == nullptr);
  }
}

TEST(PartLoad, UnreadableHeaderLeavesTheBodyUnread) {
  for (const std::string& text : {std::string("Subject: cut"), std::string("Subject: a\nb\n\nbody")}) {
    CMimePart part;
    EXPECT_EQ(LoadInto(part, text), 0);
    EXPECT_EQ(part.m_pContent, nullptr);
    std::string content = "untouched";
    // With no content the result is 0 and the caller's string is not cleared, so a caller has to
    // look at the result before using the string.
    EXPECT_EQ(part.GetContent(content), 0);
    EXPECT_EQ(content, "untouched");
  }
}

// Load reads the whole of a well-formed text (less an epilogue): every
// part, every content, up to the closing delimiter.
TEST(PartLoad, ReadsTheWholeWellFormedText) {
  // In the last row the part consists of two line ends: the first is the empty line that ends its
  // header and the second belongs to the closing delimiter, which leaves the content empty.
  const struct {
    std::string text;
    std::string content;
    std::vector<std::string> children;
  } cases[] = {
      {"Subject: one part\r\n\r\nbody\r\n.\r\n", "body\r\n.\r\n", {}},
      {kMultipart, "This is a multipart message in MIME format\r\n\r\n", {"first", std::string("\0\1\0", 3)}},
      {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\nX: y\r\n\r\ntwo\r\n--b--\r\n", "",
       {"one", "two"}},
      {"Content-Type: multipart/mixed; boundary=b\r\n\r\npre\r\n--b\r\n\r\n\r\n--b--\r\n", "pre\r\n", {""}},
  };
  for (const auto& c : cases) {
    CMimePart part;
    ASSERT_EQ(LoadInto(part, c.text), static_cast<int32_t>(c.text.size())) << c.text;
    EXPECT_EQ(ContentOf(part), c.content) << c.text;
    ASSERT_EQ(part.m_parts.size(), c.children.size()) << c.text;
    for (size_t i = 0; i < c.children.size(); ++i) EXPECT_EQ(ContentOf(*part.m_parts[i]), c.children[i]) << c.text;
  }
}

TEST(PartTree, RemovePartAndClear) {
  CMimePart part;
  LoadInto(part, kMultipart);
  CMimePart* first = part.m_parts[0].get();
  // The part is identified by its address. The pointer must not be used after this call, because
  // the entry that owned the part is gone from m_parts.
  part.RemovePart(first);
  ASSERT_EQ(part.m_parts.size(), 1u);
  EXPECT_EQ(part.m_parts[0]->GetName(), "a.bin");
  part.Clear();
  EXPECT_TRUE(part.m_parts.empty());
  EXPECT_TRUE(part.m_fields.empty());
  EXPECT_EQ(part.m_pContent, nullptr);
  EXPECT_EQ(part.m_nContentSize, 0);
}

TEST(ReceivedMessage, AttachmentOnlyWhenTheMessageItselfNamesAFile) {
  // What counts is a non-empty name parameter in the Content-Type of the message. An unclosed
  // quote yields an empty name and so no attachment, and a filename parameter there is not looked
  // at.
  struct Case {
    std::string text;
    bool attachment;
  } cases[] = {
      {"Content-Type: application/octet-stream; name=\"report.dat\"\r\n\r\nAAEA\r\n.\r\n", true},
      {"Content-Type: application/octet-stream; name=\"\"\r\n\r\nAAEA\r\n.\r\n", false},
      {"Content-Type: application/octet-stream; name=\"unclosed\r\n\r\nAAEA\r\n.\r\n", false},
      {"Content-Type: text/plain; filename=\"a.txt\"\r\n\r\nx\r\n.\r\n", false},
      {kMultipart + ".\r\n", false},  // the file is in a part: not an attachment
      {"\r\nbody\r\n.\r\n", false},
  };
  for (const Case& c : cases) {
    CReceivedMessage message;
    LoadInto(message, c.text);
    EXPECT_EQ(message.HasAttachment(), c.attachment) << c.text;
  }
}

TEST(PartLoad, RandomDamageNeverBreaksTheTree) {
  // Mutations of a real multipart message: every load stays inside its
  // text (the sanitizers watch) and gives a consistent tree whose defects
  // point into the text.
  std::mt19937 random(11);
  // The added Subject brings encoded-word decoding under the same damage as the delimiters and
  // base64.
  const std::string base = "Subject: =?ISO-2022-JP?B?GyRCRnxL?=\r\n" + kMultipart;
  // Fragments that matter to the parsers, so that many edits hit their syntax. The NUL is built by
  // count, since a literal "\0" would give an empty string.
  const std::string pieces[] = {"\r\n", "--b1", "--", "=?", "?=", "\"", ";", "=", "\r", "\n", "boundary=b1",
                                std::string(1, '\0')};
  for (int round = 0; round < 3000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // The end of the text is a valid position for all three edits, and erase would throw beyond
      // it. The + 1 also avoids a division by zero once a cut has emptied the text.
      const size_t pos = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(pos, pieces[random() % std::size(pieces)]); break;
        case 1: text.erase(pos, random() % 8); break;
        default: text.resize(pos); break;
      }
    }
    CReceivedMessage message;
    const int32_t result = LoadInto(message, text);
    ASSERT_GE(result, 0);
    ASSERT_LE(result, static_cast<int32_t>(text.size()));
    for (const LocatedMimeDefect& located : CollectMimeDefects(message)) {
      ASSERT_GE(located.defect.nOffset, 0);
      // An offset equal to the size is allowed: it marks a defect found at the end of the text.
      ASSERT_LE(located.defect.nOffset, static_cast<int32_t>(text.size()));
    }
  }
}

}  // namespace
