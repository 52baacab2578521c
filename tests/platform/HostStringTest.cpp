#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/HostString.h"

namespace {

TEST(HostStringTest, LengthPrefixBytesAndTerminator) {
  const std::string text("ab\0cd", 5);
  char* s = Platform::AllocHostString(text);
  ASSERT_NE(s, nullptr);
  uint32_t prefix = 0;
  std::memcpy(&prefix, s - 4, 4);
  EXPECT_EQ(prefix, 5u);
  EXPECT_EQ(Platform::HostStringByteLen(s), 5u);
  EXPECT_EQ(std::string(s, 5), text);
  EXPECT_EQ(s[5], '\0');
  Platform::FreeHostString(s);
}

TEST(HostStringTest, EmptyResultIsNeverNull) {
  char* s = Platform::AllocHostString("");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Platform::HostStringByteLen(s), 0u);
  EXPECT_EQ(s[0], '\0');
  Platform::FreeHostString(s);
}

TEST(HostStringTest, NullIsFineForFreeAndLength) {
  Platform::FreeHostString(nullptr);
  EXPECT_EQ(Platform::HostStringByteLen(nullptr), 0u);
}

}  // namespace
