// CMimeFieldList: a header block read field by field up to its empty line, and the lookups of its fields.
#include "mime/MimeFieldList.h"

#include <algorithm>

#include "common/AsciiText.h"

namespace {

// The order must match MimeMediaType, because GetMediaType returns the index; kMediaOther is the
// number of entries.
constexpr std::string_view kMediaTypeNames[] = {"text", "image", "audio", "video",
                                                "application", "multipart", "message"};

}  // namespace

void CMimeFieldList::Clear() { m_fields.clear(); }

int32_t CMimeFieldList::Load(const char* text, int32_t length) {
  int32_t nFieldsEnd = 0;
  bool bEmptyLineFound = false;
  return LoadFields(text, length, nFieldsEnd, bEmptyLineFound);
}

int32_t CMimeFieldList::LoadFields(const char* text, int32_t length, int32_t& nFieldsEnd, bool& bEmptyLineFound,
                                   HeaderEnd* pEnd) {
  nFieldsEnd = 0;
  bEmptyLineFound = false;
  HeaderEnd ownEnd;
  HeaderEnd& end = pEnd != nullptr ? *pEnd : ownEnd;
  end = HeaderEnd();
  int32_t a = 0;
  while (a < length && text[a] != '\0' && text[a] != '\r') {
    // A line that neither starts with a blank nor holds a colon is no
    // field: the header ends before it and the body starts with it, as
    // readers take it.
    if (text[a] != ' ' && text[a] != '\t') {
      const std::string_view rest(text + a, static_cast<size_t>(length - a));
      const size_t lineEnd = rest.find("\r\n");
      const size_t colon = rest.substr(0, lineEnd).find(':');
      if (lineEnd != std::string_view::npos && colon == std::string_view::npos) {
        end.bLineWithoutField = true;
        return a;
      }
    }
    CMimeHeaderField field;
    const int32_t r = field.Load(text + a, length - a);
    if (r == 0) return 0;
    // A line of blanks only inside the field is folding; noted all the same.
    const std::string_view read(text + a, static_cast<size_t>(r));
    for (size_t at = read.find("\r\n"); at != std::string_view::npos && at + 2 < read.size();
         at = read.find("\r\n", at + 2)) {
      size_t k = at + 2;
      while (k < read.size() && (read[k] == ' ' || read[k] == '\t')) ++k;
      if (k > at + 2 && read.substr(k, 2) == "\r\n") end.blankLines.push_back(a + static_cast<int32_t>(at + 2));
    }
    m_fields.push_back(std::move(field));
    a += r;
    nFieldsEnd = a;
  }
  // The CR LF of the empty line. A header that runs to the very end of the
  // text (no empty line) consumes the whole text and no more.
  bEmptyLineFound = a + 2 <= length && text[a] == '\r' && text[a + 1] == '\n';
  return std::min(a + 2, length);
}

CMimeFieldList::FieldIterator CMimeFieldList::FindField(std::string_view name) const {
  return std::find_if(m_fields.begin(), m_fields.end(),
                      [name](const CMimeHeaderField& field) { return Common::EqualsIgnoringAsciiCase(field.m_strName, name); });
}

const std::string* CMimeFieldList::GetContentTransferEncoding() const {
  const FieldIterator it = FindField("Content-Transfer-Encoding");
  return it != m_fields.end() ? &it->m_strValue : nullptr;
}

int32_t CMimeFieldList::GetMediaType() const {
  const FieldIterator it = FindField("Content-Type");
  const std::string_view value = it != m_fields.end() ? std::string_view(it->m_strValue) : "text";
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kMediaTypeNames)); ++i) {
    const std::string_view name = kMediaTypeNames[i];
    // Only the prefix is compared, so "multipart/mixed; boundary=x" gives 5 without being split
    // first.
    if (value.size() >= name.size() && Common::EqualsIgnoringAsciiCase(value.substr(0, name.size()), name)) return i;
  }
  return kMediaOther;
}

std::string CMimeFieldList::GetMainType() const {
  const FieldIterator it = FindField("Content-Type");
  if (it == m_fields.end()) return "text";
  // Without a "/" the find gives npos and the whole value is returned.
  return it->m_strValue.substr(0, it->m_strValue.find('/'));
}

std::string CMimeFieldList::GetFieldParameter(std::string_view fieldName, std::string_view parameterName) const {
  std::string value;
  const FieldIterator it = FindField(fieldName);
  if (it != m_fields.end()) it->GetParameter(parameterName, value);
  return value;
}
