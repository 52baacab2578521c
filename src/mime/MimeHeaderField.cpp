// CMimeHeaderField: one field read (folded, encoded words decoded) and its parameters found.
#include "mime/MimeHeaderField.h"

#include <cstring>
#include <vector>

#include "codec/EncodedWords.h"
#include "common/AsciiText.h"
#include "mime/MimeCharClass.h"

namespace {

// First CR LF in [from, end), or null.
const char* FindCrLf(const char* from, const char* end) {
  while (from < end) {
    const void* hit = std::memchr(from, '\r', static_cast<size_t>(end - from));
    if (hit == nullptr) return nullptr;
    const char* p = static_cast<const char*>(hit);
    if (p + 1 < end && p[1] == '\n') return p;
    // A CR without its LF is passed over and the search goes on behind it.
    from = p + 1;
  }
  return nullptr;
}

// The value with its encoded words decoded (leniently, as a reader of
// damaged mail must), and the charset of the first word.
void DecodeValue(std::string_view raw, std::string& value, std::string& charset) {
  value.clear();
  charset.clear();
  if (raw.empty()) return;
  Codec::EncodedWordRules rules;
  rules.bStrict = false;
  const std::vector<Codec::HeaderPiece> pieces = Codec::DecodeEncodedWords(raw, rules);
  value.reserve(raw.size());
  for (const Codec::HeaderPiece& piece : pieces) {
    if (piece.bEncoded && charset.empty()) charset = piece.strCharset;
    value += piece.strBytes;
  }
}

}  // namespace

void CMimeHeaderField::Clear() {
  m_strName.clear();
  m_strValue.clear();
  m_strRawValue.clear();
  m_strCharset.clear();
}

int32_t CMimeHeaderField::Load(const char* text, int32_t length) {
  Clear();
  if (length <= 0) return 0;
  const char* const end = text + length;
  const char* p = text;

  // A line that begins with a blank continues a field that is not there:
  // skipped. A CR here is the empty line that ends the header.
  while (p < end && MimeIsWhitespace(static_cast<unsigned char>(*p))) {
    if (*p == '\r') return 0;
    const char* crlf = FindCrLf(p, end);
    if (crlf == nullptr) return 0;
    p = crlf + 2;
  }
  if (p >= end) return 0;

  const char* q = p;
  while (q < end && *q != '\0' && *q != ':' && *q != '\r' && *q != '\n') ++q;
  if (q < end && *q == ':') {
    m_strName.assign(p, q);
    p = q + 1;
  }
  while (p < end && (*p == ' ' || *p == '\t')) ++p;

  // The field ends at the first CR LF not followed by a blank.
  const char* search = p;
  const char* fieldEnd;
  for (;;) {
    const char* crlf = FindCrLf(search, end);
    if (crlf == nullptr) return 0;
    const char* next = crlf + 2;
    if (next < end && (*next == '\t' || *next == ' ')) {
      search = next;
      continue;
    }
    fieldEnd = next;
    break;
  }

  const char* rawEnd = fieldEnd - 2;
  m_strRawValue.assign(p, rawEnd);
  DecodeValue(std::string_view(p, static_cast<size_t>(rawEnd - p)), m_strValue, m_strCharset);
  return static_cast<int32_t>(fieldEnd - text);
}

bool CMimeHeaderField::FindParameter(std::string_view name, size_t& offset, size_t& length) const {
  const std::string_view value(m_strValue);
  const size_t size = value.size();
  auto byteAt = [&](size_t i) { return static_cast<unsigned char>(value[i]); };
  size_t pos = value.find(';');
  if (pos == std::string_view::npos) return false;
  while (pos < size) {
    while (pos < size && (MimeIsWhitespace(byteAt(pos)) || value[pos] == ';')) ++pos;
    const size_t start = pos;
    const size_t equals = value.find('=', start);
    if (equals == std::string_view::npos) return false;
    // Blanks and folding around "=" are the sender's spacing.
    size_t valueStart = equals + 1;
    while (valueStart < size && MimeIsWhitespace(byteAt(valueStart))) ++valueStart;
    size_t valueEnd = valueStart;
    size_t closing;
    if (valueStart < size && value[valueStart] == '"' &&
        (closing = value.find('"', valueStart + 1)) != std::string_view::npos) {
      valueEnd = closing + 1;
    } else {
      // A token runs to a blank, a control byte, ";" or a quote (an
      // unclosed quote stops it at once: length 0). Other specials stay in
      // it, as readers take them: a boundary such as ----=_Part_1 is often
      // written unquoted.
      while (valueEnd < size) {
        const unsigned char c = byteAt(valueEnd);
        if (!(c >= 0x80 || (c > 0x20 && c != 0x7F && c != ';' && c != '"'))) break;
        ++valueEnd;
      }
    }
    if (start + name.size() < size && Common::EqualsIgnoringAsciiCase(value.substr(start, name.size()), name)) {
      const unsigned char after = byteAt(start + name.size());
      if (MimeIsWhitespace(after) || after == '=') {
        offset = valueStart;
        length = valueEnd - valueStart;
        return true;
      }
    }
    pos = valueEnd;
  }
  return false;
}

bool CMimeHeaderField::GetParameter(std::string_view name, std::string& value) const {
  value.clear();
  size_t offset = 0;
  size_t length = 0;
  if (!FindParameter(name, offset, length)) return false;
  std::string_view found(m_strValue.data() + offset, length);
  if (!found.empty() && found.front() == '"') {
    found.remove_prefix(1);
    if (!found.empty() && found.back() == '"') found.remove_suffix(1);
  }
  // A quoted value folded onto the next line: the line break goes, the
  // blank stays.
  for (const char c : found) {
    if (c != '\r' && c != '\n') value += c;
  }
  return true;
}
