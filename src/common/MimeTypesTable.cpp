// FindContentType: the first mime.types line that lists the extension, comments and blanks passed over.
#include "common/MimeTypesTable.h"

#include "common/AsciiText.h"

namespace Common {

namespace {

// Counting "\r" as a blank keeps it off the last extension of a line that ends in CR LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool FindContentType(std::string_view table, std::string_view extension, std::string& contentType) {
  if (extension.empty()) return false;
  for (size_t pos = 0; pos < table.size();) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);

    // Words of the line: the type first, then its extensions.
    std::string_view type;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && IsBlank(line[i])) ++i;
      const size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      // Only blanks were left, so there is no further word.
      if (i == start) break;
      const std::string_view word = line.substr(start, i - start);
      if (type.empty()) {
        type = word;
      } else if (EqualsIgnoringAsciiCase(word, extension)) {
        contentType.assign(type);
        return true;
      }
    }
  }
  return false;
}

}  // namespace Common
