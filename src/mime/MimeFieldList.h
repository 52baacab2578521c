// A MIME header: the fields in the order they were read or added. Names
// may repeat; every lookup takes the first match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mime/MimeHeaderField.h"

// Index into the media type table; only kMediaMultipart drives behaviour.
enum MimeMediaType : int32_t {
  kMediaText = 0,
  kMediaImage = 1,
  kMediaAudio = 2,
  kMediaVideo = 3,
  kMediaApplication = 4,
  kMediaMultipart = 5,
  kMediaMessage = 6,
  kMediaOther = 7,
};

class CMimeFieldList {
 public:
  using FieldIterator = std::vector<CMimeHeaderField>::const_iterator;

  CMimeFieldList() = default;
  virtual ~CMimeFieldList() = default;
  CMimeFieldList(const CMimeFieldList&) = default;
  CMimeFieldList& operator=(const CMimeFieldList&) = default;

  virtual void Clear();
  // Appends the fields of the header at 'text' to the list (it never clears
  // it first). Returns the bytes consumed including the empty line, or 0
  // when a field is incomplete (the complete ones before it stay).
  virtual int32_t Load(const char* text, int32_t length);
  // How a header block ended, besides its fields.
  struct HeaderEnd {
    // A line without a colon that does not begin with a blank ended it:
    // the body starts with that line (LoadFields returns its offset, which
    // is 0 when it is the first line).
    bool bLineWithoutField = false;
    // Offsets of the lines of blanks only that continued a field.
    std::vector<int32_t> blankLines;
  };
  // Load, telling where the fields end ('nFieldsEnd', the offset after the
  // last complete one) and whether the empty line (CR LF) is there: not
  // when the header runs to the end of the text or stops at a byte or a
  // line that starts no field.
  int32_t LoadFields(const char* text, int32_t length, int32_t& nFieldsEnd, bool& bEmptyLineFound,
                     HeaderEnd* pEnd = nullptr);

  // The first field whose name equals 'name' ignoring ASCII case, or
  // m_fields.end().
  FieldIterator FindField(std::string_view name) const;
  // The value of Content-Transfer-Encoding, or null when there is none.
  const std::string* GetContentTransferEncoding() const;
  // The index of the Content-Type value's prefix in the media type table
  // (text when the field is absent).
  int32_t GetMediaType() const;
  // The Content-Type value up to its first "/"; "text" when absent.
  std::string GetMainType() const;
  // The parameter's value without quotes; empty when the field or the
  // parameter is absent.
  std::string GetFieldParameter(std::string_view fieldName, std::string_view parameterName) const;
  std::string GetName() const { return GetFieldParameter("Content-Type", "name"); }
  std::string GetBoundary() const { return GetFieldParameter("Content-Type", "boundary"); }

  std::vector<CMimeHeaderField> m_fields;
};
