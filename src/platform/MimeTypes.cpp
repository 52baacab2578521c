/*
 * Finds a content type by reading the whole table afresh on each lookup and scanning it line by
 * line. Nothing is cached, so an edited table or a changed path counts from the next call.
 */
#include "platform/MimeTypes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace Platform {

namespace {

const char kDefaultMimeTypesPath[] = "/etc/mime.types";
// Empty selects the default path above.
std::string g_strMimeTypesPath;

bool ReadTable(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Counting the carriage return as blank lets the last extension match in a table with CRLF line
// ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// The first matching line wins, and contentType is written only on a match.
bool LookUpContentType(std::string_view extension, std::string& contentType) {
  if (extension.empty()) return false;
  std::string text;
  if (!ReadTable(g_strMimeTypesPath.empty() ? kDefaultMimeTypesPath : g_strMimeTypesPath, text)) {
    return false;
  }
  const std::string_view table(text);
  for (size_t pos = 0; pos < table.size();) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(pos, end - pos);
    // For a last line without a newline this lands one past the size, which ends the loop.
    pos = end + 1;
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);

    // Words of the line: the type first, then its extensions.
    std::string_view type;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && IsBlank(line[i])) ++i;
      const size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      // No word was found: only blanks were left on the line.
      if (i == start) break;
      const std::string_view word = line.substr(start, i - start);
      // In "text/html html htm" the first word becomes the type and is not compared; "HTM" then
      // matches the third word.
      if (type.empty()) {
        type = word;
      } else if (EqualsIgnoringCase(word, extension)) {
        contentType.assign(type);
        return true;
      }
    }
  }
  return false;
}

void SetMimeTypesPathForTesting(const std::string& path) { g_strMimeTypesPath = path; }

}  // namespace Platform
