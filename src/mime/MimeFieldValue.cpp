// A header field's value read from the header as it was written.
#include "mime/MimeFieldValue.h"

#include "common/AsciiText.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string MimeFieldValueAsWritten(std::string_view header, std::string_view name) {
  size_t pos = 0;
  while (pos < header.size()) {
    const size_t e = header.find(kLineEnd, pos);
    if (e == std::string_view::npos || e == pos) return {};
    const std::string_view line = header.substr(pos, e - pos);
    // A line that is no field (no colon, no blank in front) ends the header.
    if (!IsBlank(line.front()) && line.find(':') == std::string_view::npos) return {};
    if (line.size() > name.size() && line[name.size()] == ':' &&
        Common::EqualsIgnoringAsciiCase(line.substr(0, name.size()), name)) {
      std::string_view first = line.substr(name.size() + 1);
      if (!first.empty() && IsBlank(first.front())) first.remove_prefix(1);
      std::string value(first);
      size_t next = e + kLineEnd.size();
      while (next < header.size() && IsBlank(header[next])) {
        const size_t end = header.find(kLineEnd, next);
        if (end == std::string_view::npos) break;
        value.append(header.substr(next, end - next));
        next = end + kLineEnd.size();
      }
      return value;
    }
    pos = e + kLineEnd.size();
  }
  return {};
}

std::string_view MimeTrimLeadingBlanks(std::string_view value) {
  size_t at = 0;
  while (at < value.size() && IsBlank(value[at])) ++at;
  return value.substr(at);
}
