// format=flowed text (RFC 3676): lines that end in a space continue on the
// next line.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace Codec {

// Rejoins the soft-broken lines of a format=flowed text. Lines end in CR LF
// (a lone LF is taken as well). A line is flowed when it ends in a space,
// unless it is the signature separator "-- "; it joins the next line when
// both have the same quote depth (leading ">"). The space-stuffing (one
// space after the quote marks) is undone; with bDelSp the soft-break space
// is removed as well. Quoted lines come out as their ">" marks, a space and
// the text. Every line written ends in CR LF, but for a last line that had
// no line end.
std::string DecodeFlowed(std::string_view text, bool bDelSp);

// Appends one line of text as format=flowed lines of at most 'limit' bytes
// (CR LF not counted), each ended by CR LF. A cut falls only at an offset
// listed in 'breaks' (ascending; a cut at k ends a line after line[k-1]):
// with bDelSp a soft-break space is added there; without, only offsets
// right after a space count, that space being the soft break. Where no
// listed cut keeps a line within the limit, the line runs to the next one
// that exists. Lines starting with a space, ">" or "From " are
// space-stuffed; trailing spaces of the last line are dropped, so that it
// ends the paragraph.
void AppendFlowedLine(std::string& out, std::string_view line, size_t limit, std::span<const size_t> breaks,
                      bool bDelSp);

// Appends a text with its line ends (CR LF, a lone LF or a lone CR) as CR
// LF. When a line is longer than 'limit' bytes (CR LF not counted), the
// whole text is written as format=flowed with delsp=yes instead and true is
// returned: each long line is cut into soft-broken pieces, trailing spaces
// before hard breaks are dropped and lines are space-stuffed. Cuts fall
// between characters: never inside an ISO-2022-JP escape sequence or a
// double-byte pair, nor before a UTF-8 continuation byte; a piece cut in
// double-byte mode is closed with ESC ( B and the next piece reopens the
// mode, so that every line reads on its own.
bool AppendTextWithinLineLimit(std::string& out, std::string_view text, size_t limit);

}  // namespace Codec
