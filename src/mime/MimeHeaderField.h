// One header field: its name as written, its value with the encoded words
// decoded, and the charset of the first encoded word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CMimeHeaderField {
 public:
  void Clear();
  // Reads the field that starts at 'text'. Returns the bytes from the start
  // up to the start of the line after the field, or 0 when no complete field
  // starts here (the empty line that ends a header, or a value without a
  // CR LF before the end). A line without a colon becomes a field with an
  // empty name whose value is the whole line. The value is read alike
  // whatever the field: every encoded word replaced by its bytes (still in
  // its charset), blanks and line breaks between two words dropped, any
  // other line break kept.
  int32_t Load(const char* text, int32_t length);

  // Finds a parameter ("; name=value") of the value, the name compared
  // ignoring ASCII case from its first byte. The span is that of the value
  // as written, quotes included.
  bool FindParameter(std::string_view name, size_t& offset, size_t& length) const;
  // The parameter's value without its surrounding quotes and without the
  // line breaks of its folding; 'value' is emptied when the parameter is
  // absent.
  bool GetParameter(std::string_view name, std::string& value) const;

  std::string m_strName;     // as written before the colon; empty when no colon
  std::string m_strValue;    // decoded; continuation lines keep CR LF and blanks
  // As written: encoded words still encoded, so that a parameter holding
  // one (name="=?iso-8859-1?Q?...?=") is decoded in its own charset.
  std::string m_strRawValue;
  std::string m_strCharset;  // charset of the first encoded word, or empty
};
