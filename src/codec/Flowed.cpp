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
    if (end > pos && text[end - 1] == '\r' && lf != std::string_view::npos) --end;
    const FlowedLine line = ReadLine(text.substr(pos, end - pos), lf != std::string_view::npos, bDelSp);
    pos = next;
    if (bOpen && line.nDepth != depth) {
      // A flowed line before a change of depth ends its paragraph.
      writeLine(depth, true);
    }
    depth = line.nDepth;
    paragraph += line.text;
    bOpen = line.bFlowed && line.bHasEnd;
    if (!bOpen) writeLine(depth, line.bHasEnd);
  }
  if (bOpen) writeLine(depth, true);
  return out;
}

void AppendFlowedLine(std::string& out, std::string_view line, size_t limit, std::span<const size_t> breaks,
                      bool bDelSp) {
  // The cuts that can be used.
  std::vector<size_t> cuts;
  for (const size_t k : breaks) {
    if (k == 0 || k >= line.size()) continue;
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
    if (rest.size() + (NeedsStuffing(rest) ? 1 : 0) <= limit || c >= cuts.size()) {
      writePiece(rest, true);
      return;
    }
    const size_t stuffing = NeedsStuffing(rest) ? 1 : 0;
    const size_t room = limit > stuffing + (bDelSp ? 1 : 0) ? limit - stuffing - (bDelSp ? 1 : 0) : 0;
    // The last cut within the room, else the first one after it.
    size_t pick = c;
    for (size_t k = c; k < cuts.size() && cuts[k] - r <= room; ++k) pick = k;
    writePiece(line.substr(r, cuts[pick] - r), false);
    r = cuts[pick];
    c = pick + 1;
  }
}

}  // namespace Codec
