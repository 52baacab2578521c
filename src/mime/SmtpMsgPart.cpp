// The parts of an outgoing message: text bodies and attached files.
#include "mime/SmtpMsgPart.h"

#include "common/Cp932.h"

namespace {
std::string OrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
}  // namespace

CSmtpMsgPart::CSmtpMsgPart(const char* content, const char* contentType, const char* charset)
    : m_strContentType(OrEmpty(contentType)),
      m_strCharset(OrEmpty(charset)),
      m_nEncoding(kEncoding7bit),
      m_strContent(OrEmpty(content)) {}

void CSmtpMsgPart::SetContent(const char* content) { m_strContent = OrEmpty(content); }

CSmtpAttachment::CSmtpAttachment(const char* path, const char* displayName, int32_t bInline,
                                 const char* contentType, const char* charset)
    : CSmtpMsgPart(path, contentType, charset),
      m_strDisplayName(OrEmpty(displayName)),
      m_bInline(bInline) {
  m_nEncoding = kEncodingBase64;
}

std::string CSmtpAttachment::ShownName() const {
  if (!m_strDisplayName.empty()) return m_strDisplayName;
  // Searched character by character: the second byte of a double-byte
  // character can be 0x5C and is no separator.
  return m_strContent.substr(Common::Cp932AfterLastOf(m_strContent, "\\/"));
}
