// CMimeHeaderField::Load and CMimeFieldList::Load on arbitrary header text:
// nothing is read past the text, a decoded value is never longer than the
// field, a value without "=?" reads as it is written with no charset, and
// the lookups run on whatever was read.
#include <string_view>

#include "FuzzSupport.h"
#include "mime/MimeFieldList.h"

namespace {

void CheckField(const CMimeHeaderField& field, std::string_view text, int32_t consumed) {
  FUZZ_CHECK(field.m_strName.size() + field.m_strValue.size() <= static_cast<size_t>(consumed));
  if (text.substr(0, static_cast<size_t>(consumed)).find("=?") == std::string_view::npos) {
    FUZZ_CHECK(field.m_strCharset.empty());
    FUZZ_CHECK(text.find(field.m_strValue) != std::string_view::npos);
  }
  std::string value;
  (void)field.GetParameter("name", value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const bool bList = (data[0] & 1) != 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int32_t length = static_cast<int32_t>(size - 1);
  const std::string_view view(text, static_cast<size_t>(length));

  if (!bList) {
    CMimeHeaderField field;
    const int32_t consumed = field.Load(text, length);
    FUZZ_CHECK(consumed >= 0 && consumed <= length);
    if (consumed > 0) CheckField(field, view, consumed);
    return 0;
  }

  CMimeFieldList list;
  const int32_t consumed = list.Load(text, length);
  FUZZ_CHECK(consumed >= 0 && consumed <= length);
  for (const CMimeHeaderField& field : list.m_fields) CheckField(field, view, length);
  (void)list.GetMediaType();
  (void)list.GetName();
  (void)list.GetBoundary();
  (void)list.GetContentTransferEncoding();
  return 0;
}
