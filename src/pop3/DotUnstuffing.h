// Undoing the dot-stuffing of a multi-line reply as its bytes arrive.
#pragma once

#include <cstddef>

// Takes the extra "." off every line that begins with one, piece by piece:
// whether a piece begins a line is remembered from the piece before, so the
// pieces may be cut anywhere. A line begins after CR LF only (RFC 1939): a
// "." after a bare LF is the text's own and stays. The terminating line
// "." is never handed in.
class CDotUnstuffing {
 public:
  // Writes the bytes of in[0, n) less the stuffed dots to 'out' and returns
  // how many it wrote. 'out' may be 'in' or lie before it (in place).
  size_t Undo(const char* in, size_t n, char* out);

 private:
  // The message starts after the status line's line end.
  bool m_bLineStart = true;
  // The piece before ended in CR: an LF first in this one ends a line.
  bool m_bAfterCr = false;
};
