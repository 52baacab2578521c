// The parts of an outgoing message: a text body (CSmtpMsgPart) and an
// attached file (CSmtpAttachment, whose content is the file's path).
#pragma once

#include <cstdint>
#include <string>

// Transfer encodings of a part (m_nEncoding).
enum TransferEncoding : int32_t {
  kEncodingAuto = 0,             // chosen from the content when composing
  kEncoding7bit = 1,
  kEncoding8bit = 2,
  kEncodingQuotedPrintable = 3,
  kEncodingBase64 = 4,
};

class CSmtpMsgPart {
 public:
  // Null pointers leave the field empty. The encoding starts as 7bit.
  explicit CSmtpMsgPart(const char* content = nullptr, const char* contentType = nullptr,
                        const char* charset = nullptr);
  virtual ~CSmtpMsgPart() = default;
  CSmtpMsgPart(const CSmtpMsgPart&) = default;
  CSmtpMsgPart& operator=(const CSmtpMsgPart&) = default;

  // Replaces the content (for an attachment: the path). Null empties it.
  void SetContent(const char* content);
  void SetContent(const std::string& content) { m_strContent = content; }

  std::string m_strContentType;  // e.g. "text/plain"
  std::string m_strCharset;      // written only for "text/..." types
  std::string m_strContentId;    // Content-ID without angle brackets, or empty
  int32_t m_nEncoding = kEncoding7bit;
  std::string m_strContent;
};

class CSmtpAttachment : public CSmtpMsgPart {
 public:
  // Null pointers leave the field empty. The encoding starts as base64.
  explicit CSmtpAttachment(const char* path = nullptr, const char* displayName = nullptr,
                           int32_t bInline = 0, const char* contentType = nullptr,
                           const char* charset = nullptr);

  // The name shown in the part's headers: the display name, else the last
  // component of the path (after its last "\\" or "/"; the whole path when
  // it has none).
  std::string ShownName() const;

  // The file name shown in the part's headers; empty: the last component
  // of the path.
  std::string m_strDisplayName;
  int32_t m_bInline = 0;  // non-zero: "inline", zero: "attachment"
  // Set: the shown name is Shift_JIS text to be written the way standard
  // readers decode it (RFC 2231 filename*=UTF-8'' and an ISO-2022-JP word
  // in name=; '"' and '\\' escaped). Clear: the name goes out as it is.
  bool m_bEncodeName = false;
};
