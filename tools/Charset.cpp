/*
 * Converts text between UTF-8 and CP932 through iconv, strictly in one direction and with
 * replacement characters in the other. The strict way converts once and, when iconv stops, uses
 * the count of consumed bytes to find the offending character, which a separate UTF-8 decoder then
 * identifies for the message. The lossy way calls the converter again after each stop, stepping
 * over one byte.
 */
#include "Charset.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>

namespace {

class CIconv {
 public:
  CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~CIconv() {
    if (Ok()) iconv_close(m_cd);
  }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;
  // iconv_open reports failure as (iconv_t)-1, not as null. The destructor must not close that
  // value, and callers check this before Convert.
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as far as possible. Returns the number of input bytes consumed;
  // 'error' is 0 when all were, else the errno that stopped the conversion.
  size_t Convert(std::string_view in, std::string& out, int& error) {
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[4096];
    error = 0;
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t result = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      // E2BIG only means that the buffer is full, so the loop goes on with an emptied one; an
      // invalid or cut-off sequence ends it with its bytes still unread.
      if (result == static_cast<size_t>(-1) && errno != E2BIG) {
        error = errno;
        break;
      }
    }
    // Flush the shift state (stateful encodings such as ISO-2022-JP).
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // The null input also puts the descriptor back in its initial state, so ConvertLossy can go on
    // using it after a stop.
    iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return in.size() - inLeft;
  }

 private:
  iconv_t m_cd;
};

// Length of the UTF-8 sequence at the start of 'text' and its code point;
// 0 when no valid sequence starts there.
size_t DecodeUtf8(std::string_view text, uint32_t& codePoint) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 81 82 gives 0x3, then 0xC1, then 0x3042.
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 is an overlong 0, and F4 90 80 80 would
  // be 0x110000.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

size_t CountCharacters(std::string_view utf8) {
  size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Converts with 'cd', turning every byte that stops it into U+FFFD.
std::string ConvertLossy(CIconv& cd, std::string_view text) {
  std::string out;
  while (!text.empty()) {
    int error = 0;
    size_t used = cd.Convert(text, out, error);
    text.remove_prefix(used);
    if (error == 0) break;
    out += "\xEF\xBF\xBD";
    // Dropping a single byte gives the one after it its own try, and guarantees that the loop
    // ends.
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    uint32_t codePoint;
    size_t length = DecodeUtf8(text, codePoint);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool Utf8ToCp932(std::string_view utf8, std::string& cp932, std::string& problem) {
  CIconv cd("CP932", "UTF-8");
  if (!cd.Ok()) {
    problem = "this system's iconv has no CP932 converter";
    return false;
  }
  // Collected aside, so that cp932 keeps its old content on failure.
  std::string out;
  int error = 0;
  size_t used = cd.Convert(utf8, out, error);
  if (error == 0) {
    cp932 = std::move(out);
    return true;
  }
  std::string_view rest = utf8.substr(used);
  uint32_t codePoint = 0;
  size_t length = DecodeUtf8(rest, codePoint);
  char position[64];
  // With "ab" before the offending character, used is 2 and the position shown is 3.
  std::snprintf(position, sizeof position, " (at character %zu)", CountCharacters(utf8.substr(0, used)) + 1);
  if (length == 0) {
    char byte[48];
    std::snprintf(byte, sizeof byte, "is not valid UTF-8: byte 0x%02X", static_cast<unsigned char>(rest[0]));
    problem = byte + std::string(position);
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    problem = "the character " + std::string(name) + " \"" + std::string(rest.substr(0, length)) + "\"" +
              position + " cannot be represented in Shift_JIS";
  }
  return false;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  CIconv cd("UTF-8", "CP932");
  // Without a converter the bytes come back unchanged; the caller gets no error.
  if (!cd.Ok()) return std::string(cp932);
  return ConvertLossy(cd, cp932);
}
