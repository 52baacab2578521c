// Base64 (RFC 2045 / RFC 4648, the standard alphabet), both directions.
// The decoder is driven by a table of what each byte does (Base64Rules), so
// each reader keeps its own idea of which bytes are passed over and which
// end the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/DecodeEnd.h"

namespace Codec {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// ---- encoding -------------------------------------------------------------

// Characters of the padded encoding of n bytes, without line ends.
constexpr size_t Base64EncodedLength(size_t n) { return (n + 2) / 3 * 4; }

// Writes the padded encoding of 'in' (one line, no line ends) to 'out',
// which holds at least Base64EncodedLength(in.size()) bytes; returns that
// length.
size_t EncodeBase64(std::string_view in, char* out);

// Characters EncodeBase64Lines writes: lines of 'lineLength' characters (a
// multiple of 4) separated by CR LF, and with 'bEndLastLine' a CR LF after
// the last line as well (none for empty input).
size_t Base64LinesLength(size_t n, size_t lineLength, bool bEndLastLine);
size_t EncodeBase64Lines(std::string_view in, char* out, size_t lineLength, bool bEndLastLine);

// Appends the encoding of 'in'; lineLength 0 writes one line.
void AppendBase64(std::string& out, std::string_view in, size_t lineLength = 0, bool bEndLastLine = false);

// ---- decoding -------------------------------------------------------------

// What a decoder does with every byte. Alphabet characters carry data and
// "=" is padding, always. Bytes in 'skipped' are passed over wherever they
// stand. Every other byte either ends the data (bStopAtOther, reported as
// kMalformed) or is passed over too.
//
// Padding ends the data: after it only more "=", skipped bytes and blanks
// (" ", TAB) are read; anything else stops the decoding there, and is
// kDataAfterEnd when an alphabet character follows anywhere after the
// padding (a second encoding's data), else kMalformed.
class Base64Rules {
 public:
  static constexpr uint8_t kPad = 64;
  static constexpr uint8_t kSkip = 65;
  static constexpr uint8_t kStop = 66;

  constexpr Base64Rules(std::string_view skipped, bool bStopAtOther) : m_table{} {
    for (auto& v : m_table) v = bStopAtOther ? kStop : kSkip;
    for (char c : skipped) m_table[static_cast<unsigned char>(c)] = kSkip;
    for (uint8_t i = 0; i < 64; ++i) m_table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    m_table[static_cast<unsigned char>('=')] = kPad;
  }

  // 0..63 for the alphabet, else kPad, kSkip or kStop.
  uint8_t operator[](unsigned char c) const { return m_table[c]; }

 private:
  std::array<uint8_t, 256> m_table;
};

// Line ends are passed over, any other byte outside the alphabet ends the
// data: the reading of a MIME body, which may be followed by text that is
// no base64 (a POP3 end-of-data line).
inline constexpr Base64Rules kBase64MimeRules("\r\n", true);
// Every byte outside the alphabet is passed over (RFC 2045's advice for
// readers), and so never stops the decoding.
inline constexpr Base64Rules kBase64LenientRules("", false);

struct Base64Decoded {
  size_t nWritten = 0;  // bytes written
  size_t nRead = 0;     // input bytes read; less than the input when the decoding stopped
  DecodeEnd end = DecodeEnd::kComplete;
};

// Largest number of bytes DecodeBase64 writes for n input bytes.
constexpr size_t Base64DecodedBound(size_t n) { return n / 4 * 3 + 2; }

// Decodes 'in' into 'out' (room for Base64DecodedBound(in.size()) bytes).
// Characters of an unfinished last group give the whole bytes they hold (2
// characters one byte, 3 two). 'out' may be in.data() itself: every store
// follows the reads of the characters it covers, and the bytes never catch
// up with the characters (a MIME body is decoded where it lies).
Base64Decoded DecodeBase64(std::string_view in, char* out, const Base64Rules& rules = kBase64MimeRules);

// Appends the decoded bytes to 'out'.
DecodeEnd AppendBase64Decoded(std::string& out, std::string_view in,
                              const Base64Rules& rules = kBase64MimeRules);

}  // namespace Codec
