#include "support/TextHelpers.h"

// The host string is freed as the exports free it (they forward to the
// platform), so the tests of lower layers need not link the exports.
#include "platform/HostString.h"

std::string TakeText(char* text) {
  std::string copy(text, Platform::HostStringByteLen(text));
  Platform::FreeHostString(text);
  return copy;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& separator) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    const size_t end = text.find(separator, pos);
    if (end == std::string::npos) {
      // "a,b," split on "," gives "a", "b" and ""; an empty text gives one empty piece.
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + separator.size();
  }
}
