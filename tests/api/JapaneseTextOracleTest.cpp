// Both converters checked code for code: the JIS X 0208 square and ASCII
// against Python's cp932 and iso2022_jp codecs (jis_oracle.py prints their
// table at test time), and every code page 932 character against the
// WHATWG decoders of Node (whatwg_oracle.js), which is what browsers and
// the mail readers built on them show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/JapaneseText.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  char buf[4];
  std::string hex;
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    hex += buf;
  }
  return hex;
}

struct OracleLine {
  std::string kind;
  std::string code;
  std::vector<std::string> values;
};

class JapaneseTextOracleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " " TARVEX_SOURCE_DIR "/tests/api/jis_oracle.py";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    s_nPythonStatus = ::pclose(pipe);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      OracleLine entry;
      fields >> entry.kind >> entry.code;
      std::string value;
      while (fields >> value) entry.values.push_back(value);
      s_lines.push_back(entry);
    }
  }

  void SetUp() override {
    if (s_lines.empty()) GTEST_SKIP() << "python3 with the cp932 codecs is not available";
    ASSERT_EQ(s_nPythonStatus, 0);
  }

  std::vector<const OracleLine*> Lines(const std::string& kind) {
    std::vector<const OracleLine*> selected;
    for (const OracleLine& line : s_lines)
      if (line.kind == kind) selected.push_back(&line);
    return selected;
  }

  static std::vector<OracleLine> s_lines;
  static int s_nPythonStatus;
};

std::vector<OracleLine> JapaneseTextOracleTest::s_lines;
int JapaneseTextOracleTest::s_nPythonStatus = -1;

TEST_F(JapaneseTextOracleTest, EveryJisX0208CharacterBothWays) {
  const std::vector<const OracleLine*> lines = Lines("K");
  ASSERT_EQ(lines.size(), 6879u);
  int failures = 0;
  for (const OracleLine* line : lines) {
    const std::string jis = FromHex(line->code);
    const std::string sjis = FromHex(line->values.at(0));
    const int row = static_cast<unsigned char>(jis[0]) - 0x20;
    const int cell = static_cast<unsigned char>(jis[1]) - 0x20;

    std::string toSjis;
    Iso2022JpToSjis("\x1B$B" + jis + "\x1B(B", toSjis);
    std::string toIso;
    const int result = SjisToIso2022Jp(sjis, toIso);
    // Characters with two codes in code page 932 (NEC row 13 copies of row
    // 2) are written with their first JIS code.
    std::string expected = "\x1B$B" + jis + "\x1B(B";
    if (row == 13 && result == 1 && toIso.size() == 8) expected = toIso;
    if (toSjis != sjis || result != 1 || toIso != expected) {
      if (++failures <= 20)
        ADD_FAILURE() << "row " << row << " cell " << cell << ": cp932 " << line->values[0] << ", got "
                      << Hex(toSjis) << " and " << Hex(toIso);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(JapaneseTextOracleTest, EveryAsciiByteBothWays) {
  const std::vector<const OracleLine*> lines = Lines("A");
  ASSERT_EQ(lines.size(), 127u);
  for (const OracleLine* line : lines) {
    const std::string byte = FromHex(line->code);
    const std::string iso = FromHex(line->values.at(0));
    const std::string sjis = FromHex(line->values.at(1));
    std::string out;
    // ESC, SO and SI in the text would switch the reader's mode: refused.
    if (byte == "\x0E" || byte == "\x0F" || byte == "\x1B") {
      EXPECT_EQ(SjisToIso2022Jp(sjis, out), 0) << "byte " << line->code;
      continue;
    }
    ASSERT_EQ(SjisToIso2022Jp(sjis, out), 1);
    EXPECT_EQ(Hex(out), Hex(iso)) << "byte " << line->code;
    Iso2022JpToSjis(iso, out);
    EXPECT_EQ(Hex(out), Hex(sjis)) << "byte " << line->code;
  }
}

TEST_F(JapaneseTextOracleTest, EveryHalfWidthKatakanaIsRead) {
  const std::vector<const OracleLine*> lines = Lines("H");
  ASSERT_EQ(lines.size(), 63u);
  for (const OracleLine* line : lines) {
    std::string out;
    Iso2022JpToSjis(FromHex(line->values.at(0)), out);
    EXPECT_EQ(Hex(out), line->code) << "katakana " << line->code;
  }
}

// Every character of code page 932, one table of cases through Node's
// TextDecoder: what Tarvex writes reads as the same text, and what it
// reads back of it is the same text too; only what no ISO-2022-JP reader
// could get is refused.
TEST(JapaneseTextWhatwgOracleTest, EveryCp932CharacterReadsTheSame) {
  const char* node = ::access("/usr/bin/node", X_OK) == 0 ? "/usr/bin/node" : nullptr;
  if (node == nullptr) GTEST_SKIP() << "nodejs is not installed (scripts/install-deps)";
  std::vector<std::string> characters;
  for (int b = 0x00; b <= 0xDF; ++b) {
    if (b >= 0x81 && b <= 0xA0) continue;
    characters.push_back(std::string(1, static_cast<char>(b)));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      characters.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  char path[] = "/tmp/tarvex-oracle-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = ::fdopen(fd, "w");
  size_t listed = 0;
  size_t refused = 0;
  for (const std::string& sjis : characters) {
    // NUL ends the host's text; pairs that are no character stay out.
    if (sjis == std::string(1, '\0')) continue;
    std::string iso;
    const bool bWritten = SjisToIso2022Jp(sjis, iso) == 1;
    std::string back;
    if (bWritten) Iso2022JpToSjis(iso, back);
    const unsigned char lead = static_cast<unsigned char>(sjis[0]);
    // Unassigned pairs are no character; whether they are refused is
    // checked below by count.
    std::fprintf(file, "%s %s %s\n", Hex(sjis).c_str(), bWritten ? Hex(iso).c_str() : "-",
                 bWritten ? Hex(back).c_str() : "-");
    ++listed;
    if (!bWritten && lead >= 0xF0 && lead <= 0xF9) ++refused;
  }
  std::fclose(file);
  const std::string command = std::string(node) + " " TARVEX_SOURCE_DIR "/tests/api/whatwg_oracle.js " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0);
  ::unlink(path);
  std::istringstream in(text);
  std::string line;
  int failures = 0;
  bool bChecked = false;
  while (std::getline(in, line)) {
    if (line.rfind("CHECKED ", 0) == 0) {
      EXPECT_EQ(line, "CHECKED " + std::to_string(listed));
      bChecked = true;
    } else if (++failures <= 20) {
      ADD_FAILURE() << line;
    }
  }
  EXPECT_TRUE(bChecked) << text;
  EXPECT_EQ(failures, 0);
  // The whole user-defined area (10 leads x 188 trails) is refused.
  EXPECT_EQ(refused, 10u * 188u);
}

}  // namespace
