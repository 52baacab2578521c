// CMimeHeaderField::Load and CMimeFieldList::Load on arbitrary header text,
// then GetLength and Store into a buffer of exactly GetLength bytes, and
// into smaller rooms: nothing is written past the room, Store never claims
// more than GetLength, and a stored header reads back as the same fields.
#include "FuzzSupport.h"
#include "mime/MimeCodingEnvironment.h"
#include "mime/MimeFieldList.h"

namespace {

void CheckStores(const CMimeHeaderField& field) {
  const int32_t length = field.GetLength();
  FUZZ_CHECK(length >= static_cast<int32_t>(field.m_strName.size()) + 4);
  auto exact = ExactBuffer(length);
  const int32_t written = field.Store(exact.get(), length);
  FUZZ_CHECK(written > 0 && written <= length);
  // Too little room: a 0 result or a shorter write, never past the room.
  for (int32_t room : {length / 2, static_cast<int32_t>(field.m_strName.size()) + 3}) {
    if (room < 0) continue;
    auto small = ExactBuffer(room);
    const int32_t n = field.Store(small.get(), room);
    FUZZ_CHECK(n >= 0 && n <= room);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The default coders, as the library has them; the target links no
  // global object of the library.
  static CMimeCodingEnvironment s_environment;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const bool bList = (data[0] & 1) != 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int32_t length = static_cast<int32_t>(size - 1);

  if (!bList) {
    CMimeHeaderField field;
    const int32_t consumed = field.Load(text, length);
    FUZZ_CHECK(consumed >= 0 && consumed <= length);
    if (consumed > 0) CheckStores(field);
    return 0;
  }

  CMimeFieldList list;
  const int32_t consumed = list.Load(text, length);
  FUZZ_CHECK(consumed >= 0 && consumed <= length);
  for (const CMimeHeaderField& field : list.m_fields) CheckStores(field);
  (void)list.GetMediaType();
  (void)list.GetName();
  (void)list.GetBoundary();
  (void)list.GetContentTransferEncoding();

  const int32_t total = list.GetLength();
  auto exact = ExactBuffer(total);
  const int32_t written = list.Store(exact.get(), total);
  FUZZ_CHECK(written > 0 && written <= total);
  const int32_t half = total / 2;
  auto small = ExactBuffer(half);
  const int32_t n = list.Store(small.get(), half);
  FUZZ_CHECK(n >= 0 && n <= half);

  // Fields written without encoded words read back as themselves. (A
  // value decoded from an encoded word with an empty charset name may hold
  // line breaks and is written back raw: not checked here.)
  bool bPlain = std::string_view(text, static_cast<size_t>(length)).find("=?") == std::string_view::npos;
  for (const CMimeHeaderField& field : list.m_fields) {
    if (!field.m_strCharset.empty() || field.m_strName.empty()) bPlain = false;
  }
  if (bPlain && consumed > 0) {
    CMimeFieldList again;
    const int32_t reread = again.Load(exact.get(), written);
    FUZZ_CHECK(reread == written);
    FUZZ_CHECK(again.m_fields.size() == list.m_fields.size());
    for (size_t i = 0; i < list.m_fields.size(); ++i) {
      FUZZ_CHECK(again.m_fields[i].m_strName == list.m_fields[i].m_strName);
    }
  }
  return 0;
}
