// CMimePart::Load of whole messages (nested multipart, odd boundaries, any
// encoding), then GetLength and Store into a buffer of exactly GetLength
// bytes: nothing is written past it and Store never claims more.
#include "FuzzSupport.h"
#include "mime/MimeCodingEnvironment.h"
#include "mime/ReceivedMessage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)&g_mimeEnvironment;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);

  CReceivedMessage message;
  const int32_t consumed = message.Load(text, length);
  FUZZ_CHECK(consumed <= length);
  FUZZ_CHECK(consumed >= -1);

  std::string content;
  const int32_t contentSize = message.GetContent(content);
  FUZZ_CHECK(contentSize >= 0 && static_cast<size_t>(contentSize) == content.size());
  (void)message.HasAttachment();

  const int32_t total = message.GetLength();
  FUZZ_CHECK(total >= 0);
  auto exact = ExactBuffer(total);
  const int32_t written = message.Store(exact.get(), total);
  FUZZ_CHECK(written <= total);
  if (total > 0) {
    const int32_t half = total / 2;
    auto small = ExactBuffer(half);
    const int32_t n = message.Store(small.get(), half);
    FUZZ_CHECK(n <= half);
  }
  return 0;
}
