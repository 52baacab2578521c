// The Shift_JIS searches (Cp932Find, Cp932FindByte, ...) that step over double-byte characters.
#include "common/Cp932.h"

namespace Common {

size_t Cp932Find(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  const size_t size = text.size();
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  size_t pos = from;
  // pos < size is tested first, or size - pos could wrap around.
  while (pos < size && size - pos >= needle.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == first && text.compare(pos, needle.size(), needle) == 0) return pos;
    pos += Cp932CharLength(text, pos);
  }
  return std::string_view::npos;
}

size_t Cp932FindByte(std::string_view text, char byte, size_t from) {
  const size_t size = text.size();
  for (size_t pos = from; pos < size; pos += Cp932CharLength(text, pos)) {
    if (text[pos] == byte) return pos;
  }
  return std::string_view::npos;
}

size_t Cp932AfterLastOf(std::string_view text, std::string_view set) {
  size_t after = 0;
  const size_t size = text.size();
  for (size_t pos = 0; pos < size;) {
    const size_t length = Cp932CharLength(text, pos);
    if (length == 1 && set.find(text[pos]) != std::string_view::npos) after = pos + 1;
    pos += length;
  }
  return after;
}

size_t Cp932PrefixLength(std::string_view text, size_t maxBytes) {
  // Past this return text is longer than maxBytes, so text[pos] stays in range in the loop.
  if (text.size() <= maxBytes) return text.size();
  size_t pos = 0;
  while (pos < maxBytes) {
    const size_t length = Cp932CharLength(text, pos);
    // With maxBytes 2, one single-byte and one double-byte character give 1.
    if (pos + length > maxBytes) break;
    pos += length;
  }
  return pos;
}

}  // namespace Common
