#include "smtp/BodyEncoding.h"

#include <array>
#include <cstring>

#include "codec/Base64.h"
#include "codec/QuotedPrintable.h"
#include "platform/Clock.h"
#include "platform/HostPaths.h"
#include "smtp/SmtpMessage.h"

namespace {

constexpr char kBreakCharacters[] = " -;.,?!";
constexpr unsigned char kEsc = 0x1B;
constexpr char kBackToRoman[] = "\x1b(J";
constexpr size_t kBackToRomanLength = 3;

const std::array<bool, 256>& BreakTable() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (const char* p = kBreakCharacters; *p != '\0'; ++p) t[static_cast<unsigned char>(*p)] = true;
    return t;
  }();
  return table;
}

bool IsBreak(char c) { return BreakTable()[static_cast<unsigned char>(c)]; }

// One line of the input: [begin, end) without its end; 'next' is where the
// following line starts.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
  bool bHasEnd = false;
};

Line NextLine(std::string_view in, size_t pos) {
  Line line;
  line.begin = pos;
  const void* cr = std::memchr(in.data() + pos, '\r', in.size() - pos);
  if (cr == nullptr) {
    line.end = line.next = in.size();
    return line;
  }
  line.end = static_cast<size_t>(static_cast<const char*>(cr) - in.data());
  line.bHasEnd = true;
  line.next = line.end + 1;
  if (line.next < in.size() && in[line.next] == '\n') ++line.next;
  return line;
}

// Plain wrapping: cut after the last break character within the limit, or
// at the limit when the line has no break character there.
void WrapPlainLine(std::string& out, std::string_view text, size_t limit) {
  bool bHasBreak = false;
  for (char c : text) {
    if (IsBreak(c)) {
      bHasBreak = true;
      break;
    }
  }
  size_t r = 0;
  while (text.size() - r > limit) {
    size_t cut = r + limit;
    if (bHasBreak) {
      for (size_t k = r + limit; k > r; --k) {
        if (IsBreak(text[k - 1])) {
          cut = k;
          break;
        }
      }
    }
    out.append(text.data() + r, cut - r);
    out += "\r\n";
    r = cut;
  }
  out.append(text.data() + r, text.size() - r);
}

// ISO-2022-JP aware wrapping. The text is read as units: an escape
// sequence, a double-byte pair (in double-byte mode) or a single byte.
// Cuts fall only between units; break characters count only in
// single-byte Roman mode; a line cut in another mode is closed with
// ESC ( J and the next line reopens that mode.
enum class JisMode { kRoman, kDouble, kOtherSingle };

struct Unit {
  size_t nLength = 1;
  bool bEscape = false;
  JisMode modeAfter = JisMode::kRoman;
};

Unit ReadUnit(std::string_view text, size_t pos, JisMode mode) {
  Unit u;
  u.modeAfter = mode;
  const auto at = [&](size_t i) -> int {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : -1;
  };
  if (at(0) == kEsc) {
    u.bEscape = true;
    const int c1 = at(1);
    const int c2 = at(2);
    if (c1 == '$' && (c2 == '(' || c2 == ')') && at(3) >= 0x21) {
      u.nLength = 4;
      u.modeAfter = JisMode::kDouble;
    } else if (c1 == '$' && c2 >= 0x21) {
      u.nLength = 3;
      u.modeAfter = JisMode::kDouble;
    } else if ((c1 == '(' || c1 == ')') && c2 >= 0x21) {
      u.nLength = 3;
      u.modeAfter = (c2 == 'B' || c2 == 'J') ? JisMode::kRoman : JisMode::kOtherSingle;
    }
    // Anything else: a lone ESC byte that changes nothing.
    return u;
  }
  if (mode == JisMode::kDouble) {
    const int c0 = at(0);
    const int c1 = at(1);
    if (c0 >= 0x21 && c0 <= 0x7E && c1 >= 0x21 && c1 <= 0x7E) u.nLength = 2;
  }
  return u;
}

void WrapJisLine(std::string& out, std::string_view text, size_t limit) {
  JisMode mode = JisMode::kRoman;
  std::string reopen;  // the sequence that entered the current mode
  size_t r = 0;
  for (;;) {
    const bool bStartsWithEscape =
        r < text.size() && static_cast<unsigned char>(text[r]) == kEsc;
    const std::string_view prefix =
        (mode != JisMode::kRoman && !bStartsWithEscape) ? std::string_view(reopen) : std::string_view();
    if (prefix.size() + (text.size() - r) <= limit) {
      out.append(prefix);
      out.append(text.data() + r, text.size() - r);
      return;
    }

    struct Cut {
      size_t pos = 0;
      JisMode mode = JisMode::kRoman;
      std::string reopen;
      bool bValid = false;
    };
    Cut best, bestBreak;
    size_t len = prefix.size();
    JisMode m = mode;
    std::string seq = reopen;
    for (size_t p = r; p < text.size();) {
      const Unit u = ReadUnit(text, p, m);
      if (len + u.nLength > limit && (best.bValid || bestBreak.bValid)) break;
      const bool bBreak = !u.bEscape && m == JisMode::kRoman && IsBreak(text[p]);
      if (u.bEscape && u.modeAfter != JisMode::kRoman) seq.assign(text.data() + p, u.nLength);
      len += u.nLength;
      m = u.modeAfter;
      p += u.nLength;
      const size_t closing = m != JisMode::kRoman ? kBackToRomanLength : 0;
      // Never end a line right after entering a non-Roman mode: it would
      // hold an empty run that only wastes the room of two escapes.
      const bool bUsable = len + closing <= limit && !(u.bEscape && m != JisMode::kRoman);
      if (bUsable || !best.bValid) {
        // The fallback (first unit) keeps progress even with a tiny limit.
        if (bUsable || p == r + u.nLength) best = Cut{p, m, seq, true};
        if (bUsable && bBreak) bestBreak = best;
      }
      if (len >= limit) break;
    }
    const Cut& cut = bestBreak.bValid ? bestBreak : best;
    out.append(prefix);
    out.append(text.data() + r, cut.pos - r);
    if (cut.mode != JisMode::kRoman) out.append(kBackToRoman, kBackToRomanLength);
    out += "\r\n";
    r = cut.pos;
    mode = cut.mode;
    reopen = cut.reopen;
  }
}

// Whether any line of the text starts with a dot.
bool NeedsDotStuffing(std::string_view text) {
  if (!text.empty() && text[0] == '.') return true;
  for (size_t pos = 0; pos < text.size();) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (lf == nullptr) return false;
    pos = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    if (pos < text.size() && text[pos] == '.') return true;
  }
  return false;
}

}  // namespace

int32_t ChooseEncoding(const char* bytes, size_t count) {
  // Nothing to look at: an empty text needs no encoding.
  if (count == 0) return kEncoding7bit;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  uint64_t printable = 0;
  bool bOther = false;
  bool bLongLine = false;
  int64_t s = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char c = p[i];
    if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 126)) {
      ++printable;
    } else {
      bOther = true;
    }
    if (c == 13) {
      if (static_cast<int64_t>(i) - s - 1 > 76) bLongLine = true;
      s = static_cast<int64_t>(i) + 1;
    }
  }
  if (printable * 100 / count <= 89) return kEncodingBase64;
  if (bLongLine) return kEncodingQuotedPrintable;
  if (bOther) return kEncoding8bit;
  return kEncoding7bit;
}

void WrapLines(std::string& out, std::string_view in, size_t limit) {
  out.clear();
  if (in.empty()) return;
  if (limit == 0) limit = 1;
  const bool bJis = std::memchr(in.data(), kEsc, in.size()) != nullptr;
  out.reserve(in.size() + (in.size() / limit + 1) * (bJis ? 8 : 2));
  for (size_t pos = 0; pos < in.size();) {
    const Line line = NextLine(in, pos);
    const std::string_view text = in.substr(line.begin, line.end - line.begin);
    if (bJis) {
      WrapJisLine(out, text, limit);
    } else {
      WrapPlainLine(out, text, limit);
    }
    if (line.bHasEnd) out += "\r\n";
    pos = line.next;
  }
}

void EncodeQuotedPrintable(std::string& out, std::string_view in) {
  out.clear();
  if (in.empty()) return;
  // Every CR ends a line and goes out as CR LF; a lone LF is a byte of its
  // line. Lines are cut at 75 characters and a soft break, but a last piece
  // may use all 76.
  std::string normalized;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\r' || (i + 1 < in.size() && in[i + 1] == '\n')) continue;
    normalized.reserve(in.size() + 64);
    for (size_t k = 0; k < in.size(); ++k) {
      normalized += in[k];
      if (in[k] == '\r' && (k + 1 >= in.size() || in[k + 1] != '\n')) normalized += '\n';
    }
    in = normalized;
    break;
  }
  Codec::QpEncodeRules rules;
  rules.lineEnds = Codec::QpLineEnds::kCrLfPairs;
  rules.bBreakAfterBlank = false;
  rules.bEncodeLoneDot = false;
  rules.bFullLastLine = true;
  Codec::AppendQuotedPrintable(out, in, rules);
}

void DotStuff(std::string& out, std::string_view in) {
  out.clear();
  if (!NeedsDotStuffing(in)) {
    out.assign(in);
    return;
  }
  out.reserve(in.size() + in.size() / 64 + 2);
  size_t pos = 0;
  // A dot that starts the text or follows a line feed is doubled. A bare
  // line feed counts too: some servers take it for a line end.
  if (!in.empty() && in[0] == '.') out += '.';
  while (pos < in.size()) {
    const void* lf = std::memchr(in.data() + pos, '\n', in.size() - pos);
    if (lf == nullptr) {
      out.append(in.data() + pos, in.size() - pos);
      break;
    }
    const size_t next = static_cast<size_t>(static_cast<const char*>(lf) - in.data()) + 1;
    out.append(in.data() + pos, next - pos);
    if (next < in.size() && in[next] == '.') out += '.';
    pos = next;
  }
}

void CSmtpMessage::EncodeContent(int32_t nEncoding, std::string& content, std::string& name,
                                 const char* raw, size_t nRawCount) {
  const uint32_t nStart = Platform::GetTickCount32();
  const std::string_view working =
      raw != nullptr ? std::string_view(raw, nRawCount) : std::string_view(content);
  // The text encodings read the content as text, up to its first NUL.
  const auto asText = [&working] {
    const void* nul = std::memchr(working.data(), '\0', working.size());
    return nul == nullptr ? working
                          : working.substr(0, static_cast<size_t>(static_cast<const char*>(nul) -
                                                                  working.data()));
  };
  if (nEncoding == kEncodingAuto) nEncoding = ChooseEncoding(working.data(), working.size());

  std::string encoded;
  switch (nEncoding) {
    case kEncoding7bit:
      name = "7bit";
      WrapLines(encoded, asText(), 76);
      break;
    case kEncoding8bit:
      name = "8bit";
      WrapLines(encoded, asText(), 76);
      break;
    case kEncodingQuotedPrintable:
      name = "quoted-printable";
      EncodeQuotedPrintable(encoded, asText());
      break;
    case kEncodingBase64: {
      name = "base64";
      // Lines of 76 characters, no line end after the last.
      Codec::AppendBase64(encoded, working, 76, false);
      break;
    }
    default:
      break;
  }
  if (NeedsDotStuffing(encoded)) {
    DotStuff(content, encoded);
  } else {
    content = std::move(encoded);
  }
  Platform::DebugOutput("Encoding took " +
                        std::to_string(Platform::GetTickCount32() - nStart) + "ms\n");
}
