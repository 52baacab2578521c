// Base64LineEncoder: each piece written straight into CR LF-separated Base64 lines, the held tail at Finish.
#include "codec/Base64Lines.h"

#include <algorithm>
#include <cstring>

#include "codec/Base64.h"

namespace Codec {

// Lines are whole groups of four characters, so padding can occur only in the last line.
Base64LineEncoder::Base64LineEncoder(size_t lineLength)
    : m_nLineLength(std::clamp<size_t>(lineLength, 4, kMaxLineLength) / 4 * 4), m_nLineBytes(m_nLineLength / 4 * 3) {}

size_t Base64LineEncoder::EncodeBound(size_t n) const {
  // With 76-character lines (57 bytes each), 50 held bytes and 70 new ones complete 120 / 57 = 2
  // lines, giving 2 * 78 = 156.
  return (m_nHeld + n) / m_nLineBytes * (m_nLineLength + 2);
}

size_t Base64LineEncoder::Encode(std::string_view in, char* out) {
  char* o = out;
  // The line end goes before a line, not after it: whether a line is the
  // last is known only at Finish, and the last has none.
  const auto lineEnd = [&] {
    if (m_bStarted) {
      *o++ = '\r';
      *o++ = '\n';
    }
    m_bStarted = true;
  };
  if (m_nHeld > 0) {
    const size_t take = std::min(m_nLineBytes - m_nHeld, in.size());
    std::memcpy(m_held + m_nHeld, in.data(), take);
    m_nHeld += take;
    in.remove_prefix(take);
    if (m_nHeld < m_nLineBytes) return 0;
    lineEnd();
    o += EncodeBase64(std::string_view(m_held, m_nLineBytes), o);
    m_nHeld = 0;
  }
  const size_t whole = in.size() / m_nLineBytes * m_nLineBytes;
  if (whole > 0) {
    lineEnd();
    o += EncodeBase64Lines(in.substr(0, whole), o, m_nLineLength, false);
  }
  m_nHeld = in.size() - whole;
  if (m_nHeld > 0) std::memcpy(m_held, in.data() + whole, m_nHeld);
  return static_cast<size_t>(o - out);
}

size_t Base64LineEncoder::Finish(char* out) {
  char* o = out;
  if (m_nHeld > 0) {
    if (m_bStarted) {
      *o++ = '\r';
      *o++ = '\n';
    }
    o += EncodeBase64(std::string_view(m_held, m_nHeld), o);
  }
  m_nHeld = 0;
  m_bStarted = false;
  return static_cast<size_t>(o - out);
}

}  // namespace Codec
