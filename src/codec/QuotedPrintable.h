// Quoted-printable (RFC 2045), both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/DecodeEnd.h"

namespace Codec {

// ---- encoding -------------------------------------------------------------

enum class QpLineEnds : uint8_t {
  // CR and LF pass through and each ends an output line.
  kText,
  // Only a CR LF pair passes through as a line end; a lone CR or LF is a
  // byte of the line (written as it is).
  kCrLfPairs,
  // Every byte outside "!".."~" is encoded, CR and LF included.
  kBinary,
};

struct QpEncodeRules {
  QpLineEnds lineEnds = QpLineEnds::kText;
  // Longest output line, counting the "=" of a soft break.
  size_t nMaxLine = 76;
  // A long line is broken after its last blank (one that does not start
  // the line) rather than at the limit.
  bool bBreakAfterBlank = true;
  // A line holding only "." (between two CR LF) is written "=2E", so that
  // it cannot end an SMTP transfer.
  bool bEncodeLoneDot = true;
  // A line that needs no soft break may use all nMaxLine characters;
  // otherwise every line stops one short, as if a soft break followed.
  bool bFullLastLine = false;
};

// Encodes into out[0, room) and returns the bytes written. A blank before
// a line end (a CR, in the modes that have line ends) or at the very end is
// encoded. When the room runs out, the escapes and soft breaks that do not
// fit whole are left out.
size_t EncodeQuotedPrintable(std::string_view in, char* out, size_t room, const QpEncodeRules& rules = {});

// Enough room for EncodeQuotedPrintable of n bytes, whatever they are.
constexpr size_t QuotedPrintableEncodedBound(size_t n) { return 3 * n + 6 * (3 * n / 70 + 1); }

void AppendQuotedPrintable(std::string& out, std::string_view in, const QpEncodeRules& rules = {});

// ---- decoding -------------------------------------------------------------

struct QpDecodeRules {
  // "_" decodes to a blank, as inside a Q encoded word.
  bool bUnderscoreIsBlank = false;
  // A lower-case first hex digit starts an escape; off, "=" before it is
  // dropped and the digit kept.
  bool bLowerCaseHex = true;
  // An "=" that starts no escape (two hex digits in either case, or a line
  // end after blanks, a soft break) is kept with what follows it, as RFC
  // 2045 6.7 recommends and readers do ("a=b" stays "a=b"); off, the rules
  // above apply.
  bool bKeepStrayEquals = false;
};

struct QpDecoded {
  size_t nWritten = 0;
  size_t nRead = 0;  // less than the input when an "=" too near the end stopped the decoding
  DecodeEnd end = DecodeEnd::kComplete;
};

// Decodes into 'out' (room for in.size() bytes). "=" CR LF is a soft line
// break. "=" and a hex digit give a byte, whatever the next byte is (a
// second byte that is no hex digit gives its low four bits, kMalformed).
// "=" before any other byte is dropped and the byte kept (kMalformed). An
// "=" with fewer than two bytes after it ends the decoding (kTruncated).
QpDecoded DecodeQuotedPrintable(std::string_view in, char* out, const QpDecodeRules& rules = {});

DecodeEnd AppendQuotedPrintableDecoded(std::string& out, std::string_view in, const QpDecodeRules& rules = {});

}  // namespace Codec
