// AppendStatusLineText: control characters written as "_", ISO-2022-JP designations kept as they came.
#include "ui/StatusLineText.h"

namespace {

// The designations of ISO-2022-JP (JIS X 0208, JIS X 0201 Roman and
// katakana, ASCII). A raw subject in that form shows in the window and the
// log as it came; they move no cursor and end no line.
bool IsIso2022JpDesignation(std::string_view rest) {
  for (std::string_view designation : {"$B", "$@", "(B", "(J", "(I"}) {
    if (rest.substr(0, 2) == designation) return true;
  }
  return false;
}

}  // namespace

void AppendStatusLineText(std::string& line, std::string_view text) {
  line.reserve(line.size() + text.size());
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == 0x1B && IsIso2022JpDesignation(text.substr(pos + 1))) {
      line += text.substr(pos, 3);
      pos += 2;
    } else {
      line += (c < 0x20 && c != '\t') ? '_' : text[pos];
    }
  }
}
