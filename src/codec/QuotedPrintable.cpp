// Quoted-printable both ways: EncodeQuotedPrintable by QpEncodeRules, DecodeQuotedPrintable by QpDecodeRules.
#include "codec/QuotedPrintable.h"

#include <cstring>

namespace Codec {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

struct Unit {
  bool bEncode = false;
  bool bLineEnd = false;
};

constexpr bool IsPlainPrintable(unsigned char c) { return c >= 0x21 && c <= 0x7E && c != '='; }

// How byte i is written.
Unit ReadUnit(const unsigned char* in, size_t length, size_t i, const QpEncodeRules& rules) {
  const unsigned char c = in[i];
  Unit u;
  if (c == '\t' || c == ' ') {
    u.bEncode = (i == length - 1) || (rules.lineEnds != QpLineEnds::kBinary && i + 1 < length && in[i + 1] == '\r');
  } else if (rules.lineEnds == QpLineEnds::kBinary) {
    u.bEncode = !IsPlainPrintable(c);
  } else if (c == '\r' || c == '\n') {
    if (rules.lineEnds == QpLineEnds::kText) {
      u.bLineEnd = true;
    } else {
      u.bLineEnd = c == '\r' ? (i + 1 < length && in[i + 1] == '\n') : (i > 0 && in[i - 1] == '\r');
    }
  } else if (c == '.' && rules.bEncodeLoneDot) {
    u.bEncode = i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n' && i + 2 < length && in[i + 1] == '\r' &&
                in[i + 2] == '\n';
  } else {
    u.bEncode = !IsPlainPrintable(c);
  }
  return u;
}

// Width of the units from i to the end of its line.
size_t LineWidth(const unsigned char* in, size_t length, size_t i, const QpEncodeRules& rules) {
  size_t width = 0;
  for (; i < length; ++i) {
    const Unit u = ReadUnit(in, length, i, rules);
    if (u.bLineEnd) break;
    width += u.bEncode ? 3 : 1;
  }
  return width;
}

// How a byte is written when that can be told without its neighbours: its
// one or three characters and their count, or a count of 0 for the bytes
// whose neighbours decide (blanks, and line ends and dots outside binary
// mode). Four bytes, so an entry is copied whole and the count moves on.
struct Written {
  char text[3];
  uint8_t width;
};

struct WrittenTable {
  Written byte[256];
};

constexpr WrittenTable MakeWrittenTable(QpLineEnds lineEnds, bool bEncodeLoneDot) {
  WrittenTable t{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    Written& w = t.byte[c];
    const bool bNeighbours = b == ' ' || b == '\t' ||
                             (lineEnds != QpLineEnds::kBinary && (b == '\r' || b == '\n' || (b == '.' && bEncodeLoneDot)));
    if (bNeighbours) {
      w = Written{{0, 0, 0}, 0};
    } else if (IsPlainPrintable(b)) {
      w = Written{{static_cast<char>(b), 0, 0}, 1};
    } else {
      w = Written{{'=', kHexDigits[b >> 4], kHexDigits[b & 0x0F]}, 3};
    }
  }
  return t;
}

constexpr WrittenTable kWritten[3][2] = {
    {MakeWrittenTable(QpLineEnds::kText, false), MakeWrittenTable(QpLineEnds::kText, true)},
    {MakeWrittenTable(QpLineEnds::kCrLfPairs, false), MakeWrittenTable(QpLineEnds::kCrLfPairs, true)},
    {MakeWrittenTable(QpLineEnds::kBinary, false), MakeWrittenTable(QpLineEnds::kBinary, true)},
};

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

size_t EncodeQuotedPrintable(std::string_view input, char* out, size_t room, const QpEncodeRules& rules) {
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  const size_t length = input.size();
  const size_t limit = rules.nMaxLine > 4 ? rules.nMaxLine : 4;
  size_t o = 0;
  size_t n = 0;                 // characters on the current output line
  size_t lineLeft = 0;          // width of the units of this input line not yet written
  bool bLineStart = true;
  ptrdiff_t b = -1;             // where the last blank of this line was written, or none
  const WrittenTable& written = kWritten[static_cast<int>(rules.lineEnds)][rules.bEncodeLoneDot ? 1 : 0];
  for (size_t i = 0; i < length && o < room; ++i) {
    const unsigned char c = in[i];
    if (bLineStart && rules.bFullLastLine) lineLeft = LineWidth(in, length, i, rules);
    bLineStart = false;
    const Unit u = ReadUnit(in, length, i, rules);
    if (u.bLineEnd) {
      out[o++] = static_cast<char>(c);
      n = 0;
      b = -1;
      bLineStart = true;
      continue;
    }
    if ((c == ' ' || c == '\t') && n > 0 && rules.bBreakAfterBlank) b = static_cast<ptrdiff_t>(o);
    const size_t width = u.bEncode ? 3 : 1;
    const auto mustBreak = [&] {
      return n + width >= limit && (!rules.bFullLastLine || n + lineLeft > limit);
    };

    if (mustBreak() && o + 3 <= room) {
      if (b >= 0 && static_cast<size_t>(b) < o) {
        // Break after the remembered blank: what followed it moves on.
        const size_t after = static_cast<size_t>(b) + 1;
        const size_t moved = o - after;
        std::memmove(out + after + 3, out + after, moved);
        std::memcpy(out + after, "=\r\n", 3);
        n = moved;
        o += 3;
        b = -1;
      }
      // When what moved is itself too long for the byte to come, the line
      // is broken again here.
      if (mustBreak() && o + 3 <= room) {
        std::memcpy(out + o, "=\r\n", 3);
        n = 0;
        o += 3;
        b = -1;
      }
    }

    if (u.bEncode) {
      if (o + 3 <= room) {
        out[o] = '=';
        out[o + 1] = kHexDigits[c >> 4];
        out[o + 2] = kHexDigits[c & 0x0F];
        o += 3;
        n += 3;
      }
    } else if (o < room) {
      out[o++] = static_cast<char>(c);
      n += 1;
    }
    lineLeft -= lineLeft >= width ? width : lineLeft;

    // The bytes that follow and need no look at their neighbours, while
    // the line is sure not to break before them: the loop above would
    // write them the same way, one by one.
    while (i + 1 < length && o + 4 <= room) {
      const unsigned char next = in[i + 1];
      if ((next == ' ' || next == '\t') && n + 1 < limit && i + 2 < length &&
          (rules.lineEnds == QpLineEnds::kBinary || in[i + 2] != '\r')) {
        // A blank inside the line: as it is, and where a long line may break.
        if (n > 0 && rules.bBreakAfterBlank) b = static_cast<ptrdiff_t>(o);
        out[o++] = static_cast<char>(next);
        n += 1;
        lineLeft -= lineLeft >= 1 ? 1 : lineLeft;
        ++i;
        continue;
      }
      const Written& w = written.byte[next];
      if (w.width == 0 || n + w.width >= limit) break;
      std::memcpy(out + o, &w, 4);  // the byte after the text is overwritten next
      o += w.width;
      n += w.width;
      lineLeft -= lineLeft >= w.width ? w.width : lineLeft;
      ++i;
    }
  }
  return o;
}

void AppendQuotedPrintable(std::string& out, std::string_view in, const QpEncodeRules& rules) {
  const size_t start = out.size();
  const size_t room = QuotedPrintableEncodedBound(in.size());
  out.resize(start + room);
  out.resize(start + EncodeQuotedPrintable(in, out.data() + start, room, rules));
}

QpDecoded DecodeQuotedPrintable(std::string_view input, char* out, const QpDecodeRules& rules) {
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  const size_t length = input.size();
  QpDecoded r;
  size_t o = 0;
  size_t i = 0;
  while (i < length) {
    // Runs without "=" (or "_") are copied whole.
    size_t run = length - i;
    if (const void* eq = std::memchr(in + i, '=', run)) run = static_cast<size_t>(static_cast<const unsigned char*>(eq) - (in + i));
    if (rules.bUnderscoreIsBlank) {
      for (size_t k = 0; k < run; ++k) out[o + k] = in[i + k] == '_' ? ' ' : static_cast<char>(in[i + k]);
    } else {
      std::memcpy(out + o, in + i, run);
    }
    o += run;
    i += run;
    if (i >= length) break;
    if (length - i - 1 < 2) {  // "=" too near the end: decoding stops
      r.end = WorseEnd(r.end, DecodeEnd::kTruncated);
      break;
    }
    const unsigned char d1 = in[i + 1];
    const unsigned char d2 = in[i + 2];
    if (rules.bKeepStrayEquals) {
      if (HexValue(d1) >= 0 && HexValue(d2) >= 0) {
        out[o++] = static_cast<char>((HexValue(d1) << 4) | HexValue(d2));
        i += 3;
        continue;
      }
      // A soft break, blanks the sender left before it included.
      size_t k = i + 1;
      while (k < length && (in[k] == ' ' || in[k] == '\t')) ++k;
      if (k + 1 < length && in[k] == '\r' && in[k + 1] == '\n') {
        i = k + 2;
        continue;
      }
      out[o++] = '=';
      i += 1;
      r.end = WorseEnd(r.end, DecodeEnd::kMalformed);
      continue;
    }
    const int high = (rules.bLowerCaseHex || d1 < 'a') ? HexValue(d1) : -1;
    if (high >= 0) {
      int low = HexValue(d2);
      if (low < 0) {
        low = (d2 > '9' ? d2 - 0x37 : d2 - 0x30) & 0x0F;
        r.end = WorseEnd(r.end, DecodeEnd::kMalformed);
      }
      out[o++] = static_cast<char>((high << 4) | low);
      i += 3;
    } else if (d1 == '\r' && d2 == '\n') {
      i += 3;  // soft line break
    } else {
      out[o++] = static_cast<char>(d1);
      i += 2;
      r.end = WorseEnd(r.end, DecodeEnd::kMalformed);
    }
  }
  r.nWritten = o;
  r.nRead = i;
  return r;
}

DecodeEnd AppendQuotedPrintableDecoded(std::string& out, std::string_view in, const QpDecodeRules& rules) {
  const size_t start = out.size();
  out.resize(start + in.size());
  const QpDecoded r = DecodeQuotedPrintable(in, out.data() + start, rules);
  out.resize(start + r.nWritten);
  return r.end;
}

}  // namespace Codec
