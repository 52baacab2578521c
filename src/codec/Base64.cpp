// Base64 both ways: encoding by a table of 12-bit pairs, decoding four lookups a group, Base64Rules at edges.
#include "codec/Base64.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Codec {

namespace {

// Two characters for every 12 bits: half the lookups of one per 6 bits.
struct PairTable {
  char pairs[4096][2];
};

constexpr PairTable MakePairTable() {
  PairTable t{};
  for (unsigned v = 0; v < 4096; ++v) {
    t.pairs[v][0] = kBase64Alphabet[v >> 6];
    t.pairs[v][1] = kBase64Alphabet[v & 0x3F];
  }
  return t;
}

constexpr PairTable kPairs = MakePairTable();

inline char* EncodeGroups(const unsigned char* p, size_t groups, char* o) {
  for (size_t g = 0; g < groups; ++g, p += 3, o += 4) {
    const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    std::memcpy(o, kPairs.pairs[v >> 12], 2);
    std::memcpy(o + 2, kPairs.pairs[v & 0xFFF], 2);
  }
  return o;
}

// The last one or two bytes, padded.
inline char* EncodeTail(const unsigned char* p, size_t rest, char* o) {
  if (rest == 0) return o;
  const unsigned v = (unsigned{p[0]} << 16) | (rest == 2 ? unsigned{p[1]} << 8 : 0u);
  o[0] = kBase64Alphabet[v >> 18];
  o[1] = kBase64Alphabet[(v >> 12) & 0x3F];
  o[2] = rest == 2 ? kBase64Alphabet[(v >> 6) & 0x3F] : '=';
  o[3] = '=';
  return o + 4;
}

// The decoder's fast path: for each character its six bits already in
// place for each of the four positions of a group, or kBad for anything
// outside the alphabet, so a group is four lookups ORed together and one
// test.
constexpr uint32_t kBad = 0x80000000u;

struct PlacedTables {
  uint32_t at[4][256];
};

// The alphabet is the same for every rule set and the fast path only ever
// takes alphabet characters, so one set of tables serves all of them.
constexpr PlacedTables MakePlacedTables() {
  PlacedTables t{};
  for (auto& position : t.at) {
    for (auto& entry : position) entry = kBad;
  }
  for (unsigned v = 0; v < 64; ++v) {
    const auto c = static_cast<unsigned char>(kBase64Alphabet[v]);
    for (unsigned k = 0; k < 4; ++k) t.at[k][c] = v << (18 - 6 * k);
  }
  return t;
}

constexpr PlacedTables kPlaced = MakePlacedTables();

inline uint32_t Group(const unsigned char* p) {
  return kPlaced.at[0][p[0]] | kPlaced.at[1][p[1]] | kPlaced.at[2][p[2]] | kPlaced.at[3][p[3]];
}

inline void Put3(unsigned char* o, uint32_t v) {
  o[0] = static_cast<unsigned char>(v >> 16);
  o[1] = static_cast<unsigned char>(v >> 8);
  o[2] = static_cast<unsigned char>(v);
}

// Stores the group's three bytes and one byte of garbage after them, which
// the next group overwrites; only while more output is sure to follow.
inline void Put4(unsigned char* o, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint32_t bytes = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
    std::memcpy(o, &bytes, 4);
  } else {
    const uint32_t bytes = v << 8;
    std::memcpy(o, &bytes, 4);
  }
}

}  // namespace

size_t EncodeBase64(std::string_view in, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t groups = in.size() / 3;
  char* o = EncodeGroups(p, groups, out);
  o = EncodeTail(p + groups * 3, in.size() - groups * 3, o);
  return static_cast<size_t>(o - out);
}

size_t Base64LinesLength(size_t n, size_t lineLength, bool bEndLastLine) {
  const size_t chars = Base64EncodedLength(n);
  if (lineLength == 0 || chars == 0) return chars + (bEndLastLine && chars > 0 ? 2 : 0);
  const size_t lines = (chars + lineLength - 1) / lineLength;
  return chars + 2 * (bEndLastLine ? lines : lines - 1);
}

size_t EncodeBase64Lines(std::string_view in, char* out, size_t lineLength, bool bEndLastLine) {
  if (in.empty()) return 0;
  if (lineLength < 4) {
    size_t n = EncodeBase64(in, out);
    if (bEndLastLine) {
      out[n++] = '\r';
      out[n++] = '\n';
    }
    return n;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t groupsPerLine = lineLength / 4;
  const size_t bytesPerLine = groupsPerLine * 3;
  size_t left = in.size();
  char* o = out;
  while (left > bytesPerLine) {
    o = EncodeGroups(p, groupsPerLine, o);
    *o++ = '\r';
    *o++ = '\n';
    p += bytesPerLine;
    left -= bytesPerLine;
  }
  const size_t groups = left / 3;
  o = EncodeGroups(p, groups, o);
  o = EncodeTail(p + groups * 3, left - groups * 3, o);
  if (bEndLastLine) {
    *o++ = '\r';
    *o++ = '\n';
  }
  return static_cast<size_t>(o - out);
}

void AppendBase64(std::string& out, std::string_view in, size_t lineLength, bool bEndLastLine) {
  const size_t start = out.size();
  out.resize(start + Base64LinesLength(in.size(), lineLength < 4 ? 0 : lineLength, bEndLastLine));
  const size_t n = EncodeBase64Lines(in, out.data() + start, lineLength, bEndLastLine);
  out.resize(start + n);
}

Base64Decoded DecodeBase64(std::string_view in, char* out, const Base64Rules& t) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* const begin = p;
  const auto* const end = p + in.size();
  auto* o = reinterpret_cast<unsigned char*>(out);
  auto* const outBegin = o;
  uint32_t acc = 0;
  int held = 0;  // characters in 'acc' (0..3)
  int pads = 0;
  bool bStopped = false;
  bool bDataAfterPadding = false;
  for (;;) {
    if (held == 0) {
      // Whole groups while no byte is special: sixteen characters at a
      // time while at least one more group of input follows (so the
      // four-byte stores stay inside the output's bound), then four.
      // A line end (two skipped bytes) between groups is passed over here.
      for (;;) {
        while (end - p >= 20) {
          const uint32_t v0 = Group(p), v1 = Group(p + 4), v2 = Group(p + 8), v3 = Group(p + 12);
          if ((v0 | v1 | v2 | v3) & kBad) break;
          Put4(o, v0);
          Put4(o + 3, v1);
          Put4(o + 6, v2);
          Put4(o + 9, v3);
          o += 12;
          p += 16;
        }
        while (end - p >= 4) {
          const uint32_t v = Group(p);
          if (v & kBad) break;
          Put3(o, v);
          o += 3;
          p += 4;
        }
        if (end - p >= 6 && t[p[0]] == Base64Rules::kSkip && t[p[1]] == Base64Rules::kSkip) {
          p += 2;
          continue;
        }
        break;
      }
    }
    if (p == end) break;
    const uint8_t v = t[*p];
    if (v < 64) {
      ++p;
      acc = (acc << 6) | v;
      if (++held == 4) {
        o[0] = static_cast<unsigned char>(acc >> 16);
        o[1] = static_cast<unsigned char>(acc >> 8);
        o[2] = static_cast<unsigned char>(acc);
        o += 3;
        acc = 0;
        held = 0;
      }
      continue;
    }
    if (v == Base64Rules::kSkip) {
      ++p;
      continue;
    }
    if (v == Base64Rules::kStop) {
      bStopped = true;
      break;
    }
    // Padding: the data ends here; only more padding, skipped bytes and
    // blanks (trailing on the last line) may follow.
    for (; p < end; ++p) {
      const uint8_t k = t[*p];
      if (k == Base64Rules::kPad) {
        ++pads;
      } else if (k != Base64Rules::kSkip && *p != ' ' && *p != '\t') {
        bStopped = true;
        break;
      }
    }
    // Alphabet characters anywhere after it are a second encoding's data
    // that this one never reaches, also past bytes the rules stop at.
    bDataAfterPadding = bStopped && std::any_of(p, end, [&t](unsigned char c) { return t[c] < 64; });
    break;
  }
  if (held >= 2) *o++ = static_cast<unsigned char>(acc >> (6 * held - 8));
  if (held == 3) *o++ = static_cast<unsigned char>(acc >> 2);

  Base64Decoded result;
  result.nWritten = static_cast<size_t>(o - outBegin);
  result.nRead = static_cast<size_t>(p - begin);
  // A group left incomplete is a cut, whether the input simply ends there
  // or a byte outside the alphabet (the POP3 end-of-data line) follows.
  const bool bBadPadding = pads > 0 && (held < 2 || held + pads > 4);
  if (!bBadPadding && held != 0 && held + pads < 4) {
    result.end = DecodeEnd::kTruncated;
  } else if (bDataAfterPadding) {
    result.end = DecodeEnd::kDataAfterEnd;
  } else if (bStopped || bBadPadding) {
    result.end = DecodeEnd::kMalformed;
  }
  return result;
}

DecodeEnd AppendBase64Decoded(std::string& out, std::string_view in, const Base64Rules& rules) {
  const size_t start = out.size();
  out.resize(start + Base64DecodedBound(in.size()));
  const Base64Decoded r = DecodeBase64(in, out.data() + start, rules);
  out.resize(start + r.nWritten);
  return r.end;
}

}  // namespace Codec
