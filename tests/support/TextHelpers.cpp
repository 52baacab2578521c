/*
 * Copies library text by its reported length, so bytes after a NUL survive, and splits text on a
 * separator.
 */
#include "support/TextHelpers.h"

#include "tarvex.h"

std::string TakeText(char* text) {
  std::string copy(text, HostStringByteLen(text));
  FreeHostString(text);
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
