// Base64 in lines for data that arrives in pieces (a file read as it is
// sent): the same characters EncodeBase64Lines makes of the whole data in
// one call, with CR LF between the lines and none after the last, written
// straight into the lines as each piece comes.
#pragma once

#include <cstddef>
#include <string_view>

namespace Codec {

class Base64LineEncoder {
 public:
  // 'lineLength' is rounded down to a multiple of 4 and kept within 4..256.
  explicit Base64LineEncoder(size_t lineLength = 76);

  // Room Encode needs for 'n' more bytes: every line the held-back bytes
  // and 'n' complete, each with the line end before it.
  size_t EncodeBound(size_t n) const;
  // Writes every line that the bytes held back from earlier pieces and 'in'
  // complete; the bytes of a line not yet complete are held back (fewer
  // than one line's worth). Returns the characters written.
  size_t Encode(std::string_view in, char* out);
  // Room Finish needs (the line end and one line).
  size_t FinishBound() const { return m_nLineLength + 2; }
  // Writes the held-back bytes as the last line (padded), and starts over
  // for new data. Returns the characters written.
  size_t Finish(char* out);

  // The bytes of a line that is not yet complete.
  size_t HeldBytes() const { return m_nHeld; }

 private:
  size_t m_nLineLength;
  size_t m_nLineBytes;  // input bytes of one line
  size_t m_nHeld = 0;
  bool m_bStarted = false;  // a line was written: the next one starts with a line end
  static constexpr size_t kMaxLineLength = 256;
  char m_held[kMaxLineLength / 4 * 3];
};

}  // namespace Codec
