// The one UTF-8 reader and writer: well-formed sequences only.
#include <gtest/gtest.h>

#include <string>

#include "codec/Utf8.h"

namespace {

struct Utf8Case {
  const char* what;
  std::string bytes;
  size_t length;  // 0: no character starts there
  uint32_t cp;
};

TEST(Utf8, ReadsWellFormedSequencesOnly) {
  const Utf8Case cases[] = {
      {"ASCII", "A", 1, 0x41},
      {"two bytes", "\xC3\xA9", 2, 0xE9},
      {"three bytes", "\xE3\x81\x82", 3, 0x3042},
      {"four bytes", "\xF0\x9F\x99\x82", 4, 0x1F642},
      {"highest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"overlong two", "\xC0\x80", 0, 0},
      {"overlong three", "\xE0\x80\xAF", 0, 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"cut short", "\xE3\x81", 0, 0},
      {"lone continuation", "\x80", 0, 0},
      {"bad continuation", "\xE3\x41\x82", 0, 0},
  };
  for (const Utf8Case& c : cases) {
    uint32_t cp = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(Codec::ReadUtf8(p, c.bytes.size(), 0, cp), c.length) << c.what;
    if (c.length != 0) {
      EXPECT_EQ(cp, c.cp) << c.what;
      std::string written;
      Codec::AppendUtf8(written, cp);
      EXPECT_EQ(written, c.bytes) << c.what;
    }
  }
}

}  // namespace
