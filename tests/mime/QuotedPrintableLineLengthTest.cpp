// Quoted-printable lines stay within 75 characters before the "=" of a soft
// break, also when the break after a blank moves a long run to the next
// line and the byte to come is an encoded one; the parser reads them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MimeTestHelpers.h"
#include "codec/QuotedPrintable.h"

namespace {

std::string Encode(const std::string& input) {
  std::string out;
  Codec::AppendQuotedPrintable(out, input);
  return out;
}

TEST(QuotedPrintableLineLengthTest, NoLineLongerThanTheLimitAfterABlankMove) {
  const std::vector<std::string> inputs = {
      "X " + std::string(73, 'a') + "\x80",       // the moved run alone fills the line
      "X " + std::string(74, 'a') + "=tail",      // "=" is encoded too
      "ab " + std::string(72, 'b') + "\xff\xfe",  // two encoded bytes in a row
  };
  for (const std::string& input : inputs) {
    const std::string encoded = Encode(input);
    size_t start = 0;
    while (start < encoded.size()) {
      size_t end = encoded.find("\r\n", start);
      if (end == std::string::npos) end = encoded.size();
      EXPECT_LE(end - start, 76u) << encoded;  // 75 and the "=" of the break
      start = end + 2;
    }
    EXPECT_EQ(DecodeAs(MimeTransferEncoding::kQuotedPrintable, encoded), input);
  }
}

}  // namespace
