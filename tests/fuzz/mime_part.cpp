// CMimePart::Load of whole messages (nested multipart, odd boundaries, any
// encoding): every defect Load notes points into the text and names a part
// of the tree, LoadInPlace gives what Load gives, and the reading of
// today's mail (text, attachments, their names) runs on whatever tree came
// out.
#include <string>

#include "FuzzSupport.h"
#include "mime/MessageContents.h"
#include "mime/MimeDefect.h"
#include "mime/ReceivedMessage.h"

namespace {

// The part a defect's path ("", "2", "2.1" ...) names, or null.
const CMimePart* PartAt(const CMimePart& root, const std::string& path) {
  const CMimePart* part = &root;
  size_t at = 0;
  while (at < path.size()) {
    const size_t dot = path.find('.', at);
    const std::string number = path.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
      return nullptr;
    const size_t index = std::stoul(number);
    if (index < 1 || index > part->m_parts.size()) return nullptr;
    part = part->m_parts[index - 1].get();
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return part;
}

void CheckDefects(const CMimePart& message, int32_t length) {
  size_t own = 0;
  for (const LocatedMimeDefect& located : CollectMimeDefects(message)) {
    FUZZ_CHECK(located.defect.nOffset >= 0 && located.defect.nOffset <= length);
    FUZZ_CHECK(located.defect.kind >= MimeDefectKind::kUnreadableHeader &&
               located.defect.kind <= MimeDefectKind::kBlankLineInHeader);
    const CMimePart* part = PartAt(message, located.strPartPath);
    FUZZ_CHECK(part != nullptr && !part->m_defects.empty());
    if (located.strPartPath.empty()) ++own;
  }
  FUZZ_CHECK(own == message.m_defects.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);

  CReceivedMessage message;
  const int32_t consumed = message.Load(text, length);
  FUZZ_CHECK(consumed <= length);
  FUZZ_CHECK(consumed >= -1);
  if (consumed >= 0) CheckDefects(message, length);

  std::string content;
  const int32_t contentSize = message.GetContent(content);
  FUZZ_CHECK(contentSize >= 0 && static_cast<size_t>(contentSize) == content.size());
  (void)message.HasAttachment();

  std::string copy(text, size);
  CReceivedMessage inPlace;
  FUZZ_CHECK(inPlace.LoadInPlace(copy.data(), length) == consumed);
  FUZZ_CHECK(inPlace.ContentView() == message.ContentView());
  FUZZ_CHECK(CollectMimeDefects(inPlace) == CollectMimeDefects(message));
  FUZZ_CHECK(inPlace.m_parts.size() == message.m_parts.size());

  const MessageContents::MessageText found = MessageContents::FindMessageText(message);
  FUZZ_CHECK(found.bFound || found.conversion.strText.empty());
  for (const CMimePart* part : MessageContents::FindAttachments(message)) {
    FUZZ_CHECK(part != nullptr && part->m_parts.empty());
    (void)MessageContents::AttachmentNameOf(*part);
  }
  return 0;
}
