// Undoing the dot-stuffing of a multi-line reply, piece by piece.
#include "pop3/DotUnstuffing.h"

#include <cstring>

size_t CDotUnstuffing::Undo(const char* in, size_t n, char* out) {
  if (n == 0) return 0;
  // Looked at before anything moves.
  const bool bEndsLine = in[n - 1] == '\n' && (n >= 2 ? in[n - 2] == '\r' : m_bAfterCr);
  const bool bEndsInCr = in[n - 1] == '\r';
  // Only dots are looked at (base64 has none, text few); the bytes between
  // two stuffed dots move in one piece. The output never overtakes the
  // input (nothing before 'written' is looked at again), so the bytes
  // looked at behind a dot are still the ones received.
  size_t read = 0;
  size_t written = 0;
  for (const char* dot = static_cast<const char*>(std::memchr(in, '.', n)); dot != nullptr;
       dot = static_cast<const char*>(std::memchr(dot + 1, '.', n - static_cast<size_t>(dot + 1 - in)))) {
    const size_t at = static_cast<size_t>(dot - in);
    const bool bLineStart = at == 0   ? m_bLineStart
                            : at == 1 ? in[0] == '\n' && m_bAfterCr
                                      : in[at - 1] == '\n' && in[at - 2] == '\r';
    if (!bLineStart) continue;
    if (out + written != in + read) std::memmove(out + written, in + read, at - read);
    written += at - read;
    read = at + 1;
    if (read == n) break;
  }
  if (out + written != in + read) std::memmove(out + written, in + read, n - read);
  written += n - read;
  m_bLineStart = bEndsLine;
  m_bAfterCr = bEndsInCr;
  return written;
}
