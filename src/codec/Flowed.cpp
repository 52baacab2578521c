// format=flowed: DecodeFlowed rejoins soft breaks; AppendTextWithinLineLimit cuts long lines into flowed ones.
#include "codec/Flowed.h"

#include <vector>

namespace Codec {

namespace {

struct FlowedLine {
  size_t nDepth = 0;
  std::string_view text;  // quote marks and stuffing removed
  bool bFlowed = false;
  bool bHasEnd = false;
};

// The order matters: quote marks, then one stuffing space, then the test for a soft break. ">> hi
// " gives depth 2 and the flowed text "hi ", or "hi" with bDelSp. A line of one space loses it as
// stuffing and is not flowed.
FlowedLine ReadLine(std::string_view line, bool bHasEnd, bool bDelSp) {
  FlowedLine l;
  l.bHasEnd = bHasEnd;
  while (l.nDepth < line.size() && line[l.nDepth] == '>') ++l.nDepth;
  l.text = line.substr(l.nDepth);
  if (!l.text.empty() && l.text[0] == ' ') l.text.remove_prefix(1);
  l.bFlowed = !l.text.empty() && l.text.back() == ' ' && l.text != "-- ";
  if (l.bFlowed && bDelSp) l.text.remove_suffix(1);
  return l;
}

bool NeedsStuffing(std::string_view piece) {
  return !piece.empty() && (piece[0] == ' ' || piece[0] == '>' || piece.substr(0, 5) == "From ");
}

}  // namespace

std::string DecodeFlowed(std::string_view text, bool bDelSp) {
  std::string out;
  out.reserve(text.size());
  std::string paragraph;
  size_t depth = 0;
  bool bOpen = false;  // a flowed line waits for its continuation
  const auto writeLine = [&](size_t nDepth, bool bHasEnd) {
    if (nDepth > 0) {
      out.append(nDepth, '>');
      // An empty quoted line stays a bare ">", without a space at its end.
      if (!paragraph.empty()) out += ' ';
    }
    out += paragraph;
    if (bHasEnd) out += "\r\n";
    paragraph.clear();
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    // A CR belongs to the line end only before an LF; at the end of the text it stays in the line.
    if (end > pos && text[end - 1] == '\r' && lf != std::string_view::npos) --end;
    const FlowedLine line = ReadLine(text.substr(pos, end - pos), lf != std::string_view::npos, bDelSp);
    pos = next;
    if (bOpen && line.nDepth != depth) {
      // A flowed line before a change of depth ends its paragraph.
      writeLine(depth, true);
    }
    depth = line.nDepth;
    paragraph += line.text;
    // A flowed line without a line end has nothing to continue it, so it is written at once, also
    // without an end.
    bOpen = line.bFlowed && line.bHasEnd;
    if (!bOpen) writeLine(depth, line.bHasEnd);
  }
  // The text ended on a soft break; the paragraph collected so far still has to be written.
  if (bOpen) writeLine(depth, true);
  return out;
}

void AppendFlowedLine(std::string& out, std::string_view line, size_t limit, std::span<const size_t> breaks,
                      bool bDelSp) {
  // The cuts that can be used.
  std::vector<size_t> cuts;
  for (const size_t k : breaks) {
    if (k == 0 || k >= line.size()) continue;
    // Without bDelSp the reader keeps the space at the break, so it must be one the line already
    // has.
    if (!bDelSp && line[k - 1] != ' ') continue;
    if (!cuts.empty() && k <= cuts.back()) continue;
    cuts.push_back(k);
  }
  const auto writePiece = [&](std::string_view piece, bool bLast) {
    if (bLast && piece != "-- ") {
      while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    }
    if (NeedsStuffing(piece)) out += ' ';
    out.append(piece);
    if (!bLast && bDelSp) out += ' ';
    out += "\r\n";
  };
  size_t r = 0;
  size_t c = 0;  // first cut after r
  for (;;) {
    const std::string_view rest = line.substr(r);
    // With no cuts left, the rest is written whole even if it exceeds the limit.
    if (rest.size() + (NeedsStuffing(rest) ? 1 : 0) <= limit || c >= cuts.size()) {
      writePiece(rest, true);
      return;
    }
    const size_t stuffing = NeedsStuffing(rest) ? 1 : 0;
    // Comparing before subtracting keeps the unsigned result from wrapping. A limit of 78 with
    // bDelSp and no stuffing leaves 77 bytes for text and one for the added space.
    const size_t room = limit > stuffing + (bDelSp ? 1 : 0) ? limit - stuffing - (bDelSp ? 1 : 0) : 0;
    // The last cut within the room, else the first one after it.
    size_t pick = c;
    // With cuts at 10, 20 and 30 and a room of 25, the first piece ends at 20. If even the first
    // cut is beyond the room, 'pick' stays at it, so each round advances.
    for (size_t k = c; k < cuts.size() && cuts[k] - r <= room; ++k) pick = k;
    writePiece(line.substr(r, cuts[pick] - r), false);
    r = cuts[pick];
    c = pick + 1;
  }
}

namespace {

constexpr unsigned char kEsc = 0x1B;

// Lines of the text, each without its end.
std::vector<std::string_view> SplitLines(std::string_view text, bool& bEndsWithLineEnd) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  bEndsWithLineEnd = false;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(pos, end - pos));
    if (end == text.size()) return lines;
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    // A line end that closes the text adds no empty line to the result; this flag alone tells the
    // two cases apart.
    if (pos == text.size()) bEndsWithLineEnd = true;
  }
  return lines;
}

// The length of the unit (escape sequence, pair, byte) at 'pos'; updates
// the double-byte state and the sequence that entered it.
size_t ReadUnit(std::string_view line, size_t pos, bool& bDouble, std::string_view& reopen) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  if (p[pos] == kEsc) {
    size_t k = pos + 1;
    while (k < n && p[k] >= 0x20 && p[k] <= 0x2F) ++k;
    if (k > pos + 1 && k < n && p[k] >= 0x30 && p[k] <= 0x7E) {
      const std::string_view seq = line.substr(pos, k + 1 - pos);
      // "ESC $ B" enters double-byte mode and is remembered in 'reopen'; "ESC ( B" leaves it.
      bDouble = p[pos + 1] == '$';
      if (bDouble) reopen = seq;
      return seq.size();
    }
    return 1;
  }
  // A pair is one unit, so a break cannot split it. In single-byte mode a UTF-8 lead byte takes
  // its continuation bytes along in the same way.
  if (bDouble) return pos + 1 < n ? 2 : 1;
  size_t k = pos + 1;
  while (k < n && (p[k] & 0xC0) == 0x80 && (p[pos] & 0xC0) == 0xC0) ++k;
  return k - pos;
}

void AppendLongLine(std::string& out, std::string_view line, size_t limit) {
  bool bDouble = false;
  std::string_view reopen;
  size_t pos = 0;
  while (pos < line.size()) {
    // One piece: the reopening escape, units, the closing escape and the
    // soft-break space within the limit.
    std::string piece;
    if (bDouble) piece.append(reopen);
    const size_t head = piece.size();
    // Stuffing matters only for a piece that starts with text; a reopened one starts with ESC.
    const size_t stuffing = (head == 0 && NeedsStuffing(line.substr(pos))) ? 1 : 0;
    size_t r = pos;
    while (r < line.size()) {
      // Works on copies, because a unit that does not fit must leave the state unchanged for the
      // closing escape and the next piece.
      bool bNextDouble = bDouble;
      std::string_view nextReopen = reopen;
      const size_t u = ReadUnit(line, r, bNextDouble, nextReopen);
      const size_t closing = bNextDouble ? 3 : 0;
      const bool bLast = r + u == line.size();
      // The first unit goes in regardless of the limit, so the outer loop advances. With a limit
      // of 76, a piece in the middle of a double-byte run holds 34 pairs: 3 + 68 + 3 + 1 = 75.
      if (piece.size() > head && piece.size() + u + closing + stuffing + (bLast ? 0 : 1) > limit) break;
      piece.append(line.substr(r, u));
      bDouble = bNextDouble;
      reopen = nextReopen;
      r += u;
    }
    const bool bLast = r == line.size();
    if (bLast) {
      while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    } else if (bDouble) {
      // Returns to ASCII, so that the soft-break space is not read as half of a pair and each
      // output line stands alone.
      piece += "\x1b(B";
    }
    if (NeedsStuffing(piece)) out += ' ';
    out += piece;
    // This space is added to the text, so the reader must delete it (bDelSp in DecodeFlowed).
    if (!bLast) out += ' ';
    out += "\r\n";
    pos = r;
  }
  if (line.empty()) out += "\r\n";
}

}  // namespace

// Returns whether the flowed form was used, which the reader has to know. On false the text is
// unchanged but for its line ends, which become CR LF.
bool AppendTextWithinLineLimit(std::string& out, std::string_view text, size_t limit) {
  bool bEndsWithLineEnd = false;
  const std::vector<std::string_view> lines = SplitLines(text, bEndsWithLineEnd);
  bool bLong = false;
  for (const std::string_view line : lines) {
    if (line.size() > limit) {
      bLong = true;
      break;
    }
  }
  out.reserve(out.size() + text.size() + lines.size() + 8);
  if (!bLong) {
    for (size_t i = 0; i < lines.size(); ++i) {
      out.append(lines[i]);
      if (i + 1 < lines.size() || bEndsWithLineEnd) out += "\r\n";
    }
    return false;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // A trailing space would make the line a soft break.
    if (line != "-- ") {
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    }
    // Stuffing counts, so a line of exactly 'limit' bytes that starts with '>' is broken too.
    if (line.size() + (NeedsStuffing(line) ? 1 : 0) <= limit) {
      if (NeedsStuffing(line)) out += ' ';
      out.append(line);
      out += "\r\n";
    } else {
      AppendLongLine(out, line, limit);
    }
  }
  // The last line had no end: keep it so (the flowed decoder reads a line
  // without an end as the paragraph's last).
  if (!bEndsWithLineEnd && !lines.empty()) out.resize(out.size() - 2);
  return true;
}

}  // namespace Codec
