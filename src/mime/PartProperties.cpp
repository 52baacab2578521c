// The media type, parameters and disposition of a received part, as the
// reading of today's mail sees them.
#include "mime/PartProperties.h"

#include <vector>

#include "codec/HeaderText.h"

namespace MessageContents {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const std::string* FieldValue(const CMimePart& part, std::string_view name) {
  const auto field = part.FindField(name);
  return field == part.m_fields.end() ? nullptr : &field->m_strValue;
}

std::string MediaTypeOf(const CMimePart& part) {
  const std::string* value = FieldValue(part, "Content-Type");
  if (value == nullptr) return "text/plain";
  const size_t semicolon = value->find(';');
  return Lower(Trim(std::string_view(*value).substr(0, semicolon)));
}

bool FindParameter(const CMimePart& part, std::string_view field, std::string_view name, Codec::Rfc2231Value& found) {
  const auto it = part.FindField(field);
  if (it == part.m_fields.end()) return false;
  // The value as written, so that an encoded word inside quotes is decoded
  // in its own charset, with its folding undone.
  const std::string value = Codec::UnfoldHeaderValue(it->m_strRawValue);
  const std::vector<Codec::MimeParam> params = Codec::SplitParameters(value);
  return Codec::FindRfc2231Value(params, name, found);
}

std::string ParameterText(const CMimePart& part, std::string_view field, std::string_view name) {
  Codec::Rfc2231Value found;
  if (!FindParameter(part, field, name, found)) return {};
  return found.strBytes;
}

bool IsMarkedAttachment(const CMimePart& part) {
  const std::string* disposition = FieldValue(part, "Content-Disposition");
  return disposition != nullptr &&
         Lower(Trim(std::string_view(*disposition).substr(0, disposition->find(';')))) == "attachment";
}

bool IsAttachment(const CMimePart& part) {
  if (IsMarkedAttachment(part)) return true;
  Codec::Rfc2231Value found;
  return (FindParameter(part, "Content-Disposition", "filename", found) && !found.strBytes.empty()) ||
         (FindParameter(part, "Content-Type", "name", found) && !found.strBytes.empty());
}

}  // namespace MessageContents
