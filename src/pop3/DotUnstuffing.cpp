// Undoing the dot-stuffing of a multi-line reply, piece by piece.
#include "pop3/DotUnstuffing.h"

#include <cstring>

size_t CDotUnstuffing::Undo(const char* in, size_t n, char* out) {
  if (n == 0) return 0;
  const bool bEndsLine = in[n - 1] == '\n';
  // Only dots are looked at (base64 has none, text few); the bytes between
  // two stuffed dots move in one piece. The output never overtakes the
  // input, so a byte looked at behind a dot is still the one received.
  size_t read = 0;
  size_t written = 0;
  for (const char* dot = static_cast<const char*>(std::memchr(in, '.', n)); dot != nullptr;
       dot = static_cast<const char*>(std::memchr(dot + 1, '.', n - static_cast<size_t>(dot + 1 - in)))) {
    const size_t at = static_cast<size_t>(dot - in);
    if (at == 0 ? !m_bLineStart : in[at - 1] != '\n') continue;
    if (out + written != in + read) std::memmove(out + written, in + read, at - read);
    written += at - read;
    read = at + 1;
    if (read == n) break;
  }
  if (out + written != in + read) std::memmove(out + written, in + read, n - read);
  written += n - read;
  m_bLineStart = bEndsLine;
  return written;
}
