// Base64LineEncoder against the one-call encoder: however the data is cut
// into pieces, the lines are the same, and each call stays within the room
// it asks for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/Base64Lines.h"

namespace {

struct LineCase {
  size_t nAsked;
  size_t nLineLength;  // what the encoder makes of it
};

TEST(Base64LinesTest, PiecesGiveTheLinesOfTheWholeData) {
  const LineCase cases[] = {{76, 76}, {4, 4}, {1, 4}, {75, 72}, {256, 256}, {1000, 256}};
  std::mt19937 rng(2026);
  for (const LineCase& c : cases) {
    for (size_t size = 0; size < 700; size += 1 + size / 8) {
      SCOPED_TRACE("line " + std::to_string(c.nAsked) + ", " + std::to_string(size) + " bytes");
      std::string data(size, '\0');
      for (char& ch : data) ch = static_cast<char>(rng());
      std::string expected(Codec::Base64LinesLength(size, c.nLineLength, false), '\0');
      expected.resize(Codec::EncodeBase64Lines(data, expected.data(), c.nLineLength, false));

      Codec::Base64LineEncoder encoder(c.nAsked);
      std::string got;
      for (size_t at = 0; at < size;) {
        const size_t piece = std::min<size_t>(size - at, rng() % (2 * c.nLineLength));
        // Exactly the room asked for: a write past it shows under ASan.
        std::vector<char> room(encoder.EncodeBound(piece));
        const size_t n = encoder.Encode(std::string_view(data).substr(at, piece), room.data());
        ASSERT_LE(n, room.size());
        got.append(room.data(), n);
        at += piece;
      }
      std::vector<char> last(encoder.FinishBound());
      got.append(last.data(), encoder.Finish(last.data()));
      EXPECT_EQ(got, expected);
      EXPECT_EQ(encoder.HeldBytes(), 0u);
    }
  }
}

TEST(Base64LinesTest, StartsOverAfterFinish) {
  Codec::Base64LineEncoder encoder;
  const std::string first(100, 'a');
  char out[512];
  size_t n = encoder.Encode(first, out);
  n += encoder.Finish(out + n);
  EXPECT_EQ(std::string(out, n), "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh\r\n"
                                  "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ==");
  // No line end before the first line of the next data.
  n = encoder.Encode("xy", out);
  n += encoder.Finish(out + n);
  EXPECT_EQ(std::string(out, n), "eHk=");
}

}  // namespace
