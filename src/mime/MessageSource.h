// The bytes of a message as a transport pulls them: piece by piece, so that
// a message much larger than memory can go out from a buffer it reuses.
#pragma once

#include <cstddef>

class IMessageSource {
 public:
  virtual ~IMessageSource() = default;

  // Writes up to 'n' next bytes to 'buffer' and tells how many; 0 at the
  // end, or once the source failed (Failed() then tells which).
  virtual size_t Read(char* buffer, size_t n) = 0;
  // True when the bytes stopped before their end (a file that could not be
  // read): what came so far is not the whole message.
  virtual bool Failed() const = 0;
  // False when the bytes the next Read hands out are encoded lines that
  // never begin with a dot (base64), so a transport that guards line
  // starts can take them as they are. One Read never mixes the two kinds.
  virtual bool NextCanBeginLinesWithDot() const { return true; }
};
