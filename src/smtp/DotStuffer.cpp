// Doubling the dots at line starts, a piece of the text at a time.
#include "smtp/DotStuffer.h"

#include <cstring>

size_t CDotStuffer::Stuff(std::string_view in, char* out) {
  size_t made = 0;
  size_t pos = 0;
  while (pos < in.size()) {
    if (m_bLineStart && in[pos] == '.') out[made++] = '.';
    const void* lf = std::memchr(in.data() + pos, '\n', in.size() - pos);
    const size_t next = lf == nullptr ? in.size() : static_cast<size_t>(static_cast<const char*>(lf) - in.data()) + 1;
    std::memcpy(out + made, in.data() + pos, next - pos);
    made += next - pos;
    pos = next;
    m_bLineStart = lf != nullptr;
  }
  return made;
}

uint64_t CDotStuffer::AddedBy(std::string_view text) {
  uint64_t added = !text.empty() && text[0] == '.' ? 1 : 0;
  for (size_t pos = 0; pos < text.size();) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (lf == nullptr) break;
    pos = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    if (pos < text.size() && text[pos] == '.') ++added;
  }
  return added;
}
