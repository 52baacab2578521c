#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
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

// Bytes written in place: the length is what the filler wrote, whatever
// room it had; a large block that used little of its room keeps its bytes
// when it is given back.
TEST(HostStringTest, FilledInPlaceTakesTheLengthWritten) {
  struct Case {
    size_t room;
    size_t written;
  };
  const Case cases[] = {{0, 0}, {5, 5}, {5, 2}, {size_t{8} << 20, (size_t{8} << 20) - 3}, {size_t{8} << 20, 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " " + std::to_string(c.written));
    char* s = Platform::AllocHostString(c.room, [&](char* out) {
      for (size_t i = 0; i < c.written; ++i) out[i] = static_cast<char>('a' + i % 23);
      return c.written;
    });
    ASSERT_NE(s, nullptr);
    uint32_t prefix = 0;
    std::memcpy(&prefix, s - 4, 4);
    EXPECT_EQ(prefix, c.written);
    EXPECT_EQ(Platform::HostStringByteLen(s), c.written);
    size_t wrong = 0;
    for (size_t i = 0; i < c.written; ++i) wrong += s[i] != static_cast<char>('a' + i % 23);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(s[c.written], '\0');
    Platform::FreeHostString(s);
  }
}

TEST(HostStringTest, FillerThatThrowsLeavesNoBlock) {
  // The leak checker of the sanitizer build sees a block left behind.
  EXPECT_THROW(Platform::AllocHostString(100, [](char*) -> size_t { throw std::runtime_error("stop"); }),
               std::runtime_error);
}

// A block whose bytes were made where they lie, after the room a host
// string needs: taken over (or copied, where the system's blocks are its
// own) and freed like any other; one without room for the NUL is refused.
TEST(HostStringTest, AdoptedBlockGivesItsBytes) {
  const size_t room = Platform::kHostStringHeadRoom;
  for (const size_t length : {size_t{0}, size_t{2}, size_t{70000}}) {
    SCOPED_TRACE(length);
    std::string block(room + length + 5, '#');
    for (size_t i = 0; i < length; ++i) block[room + i] = static_cast<char>('a' + i % 23);
    const std::string expected = block.substr(room, length);
    char* s = Platform::AdoptHostString(std::move(block), length);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Platform::HostStringByteLen(s), length);
    EXPECT_EQ(std::string(s, length), expected);
    EXPECT_EQ(s[length], '\0');
    Platform::FreeHostString(s);
  }
  EXPECT_THROW(Platform::AdoptHostString(std::string(room + 3, 'x'), 3), std::bad_alloc);
}

TEST(HostStringTest, NullIsFineForFreeAndLength) {
  Platform::FreeHostString(nullptr);
  EXPECT_EQ(Platform::HostStringByteLen(nullptr), 0u);
}

}  // namespace
