// Both converters checked code for code against Python's cp932 and
// iso2022_jp codecs, whose table jis_oracle.py prints at test time.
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
    if (toSjis != sjis || result != 1 || toIso != "\x1B$B" + jis + "\x1B(J") {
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
    ASSERT_EQ(SjisToIso2022Jp(sjis, out), 1);
    EXPECT_EQ(Hex(out), Hex(iso)) << "byte " << line->code;
    // SI and SO switch modes when read; they are not characters.
    if (byte == "\x0E" || byte == "\x0F") continue;
    Iso2022JpToSjis(iso, out);
    EXPECT_EQ(Hex(out), Hex(sjis)) << "byte " << line->code;
  }
}

TEST_F(JapaneseTextOracleTest, EveryHalfWidthKatakana) {
  const std::vector<const OracleLine*> lines = Lines("H");
  ASSERT_EQ(lines.size(), 63u);
  for (const OracleLine* line : lines) {
    const std::string sjis = FromHex(line->code);
    std::string out;
    Iso2022JpToSjis(FromHex(line->values.at(0)), out);
    EXPECT_EQ(Hex(out), Hex(sjis)) << "katakana " << line->code;
    // Written out as the byte itself, in single-byte mode.
    ASSERT_EQ(SjisToIso2022Jp(sjis, out), 1);
    EXPECT_EQ(Hex(out), Hex(sjis)) << "katakana " << line->code;
  }
}

}  // namespace
