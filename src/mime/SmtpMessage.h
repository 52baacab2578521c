// One outgoing mail message: sender, recipients, subject, text bodies,
// attachments, the headers that composing adds, the local time at which the
// message was made, the multipart subtype and an optional Message-ID.
//
// The model converts nothing: the fields hold what is to appear on the wire
// (an encoded-word subject, ISO-2022-JP body text). Compose() turns the
// message into its text, every part already encoded; the dot-stuffing and
// the end of the data are the transport's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mime/SmtpAddress.h"
#include "mime/SmtpHeaderList.h"
#include "mime/SmtpMsgPart.h"

struct CComposedFile;
struct CComposedText;

// The local date and time a message was made (16-bit fields, day of the
// week 0 = Sunday).
struct CSmtpDateTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// Multipart subtypes (m_nMultipart).
enum SmtpMultipart : int32_t {
  kMultipartAuto = 0,
  kMultipartMixed = 1,
  kMultipartAlternative = 2,
  kMultipartRelated = 3,
};

// What makes a message unfit to be sent (CSmtpMessage::Check).
enum class SmtpMessageProblem {
  kNone,
  kSubjectLineBreak,        // the subject holds CR, LF or NUL, other than as folding (CR LF blank)
  kAddressUnsafe,           // an address holds CR, LF, NUL, "<" or ">"
  kNameUnsafe,              // a display name or Message-ID holds CR, LF, NUL or '"'
  kAttachmentNameUnsafe,    // an attachment's shown name holds CR, LF, NUL or (written as it is) '"'
  kAttachmentNameUnconvertible,  // a name to encode holds what neither UTF-8 nor ISO-2022-JP can carry
  kAttachmentUnreadable,    // an attachment file exists but cannot be read
};

class CSmtpMessage {
 public:
  // Empty fields; takes the local time and the zone offset from the clock.
  CSmtpMessage();
  ~CSmtpMessage();
  CSmtpMessage(const CSmtpMessage&) = delete;
  CSmtpMessage& operator=(const CSmtpMessage&) = delete;

  // Append a copy; 1, or 0 when no memory was available.
  int AddBody(const CSmtpMsgPart& part);
  int AddAttachment(const CSmtpAttachment& attachment);
  // Further recipients (listed in To) and blind ones (in no header).
  int AddRecipient(const std::string& address, const std::string& name = std::string());
  int AddBccRecipient(const std::string& address, const std::string& name = std::string());

  // Checks that every header value can be written as it is and that every
  // attachment that exists can be read. 'detail' receives the offending
  // value as it is (the subject, the address, the name or the path): the
  // layer that shows the problem words it.
  SmtpMessageProblem Check(std::string& detail) const;

  // Clears 'text' and writes the whole message into it. Adds or replaces
  // entries of m_headers and sets m_nMultipart when it is 0. Returns false
  // when an attachment file exists but could not be read: that attachment
  // is missing from 'text', which must then not be sent. A file that does
  // not exist is left out without failing.
  bool Compose(std::string& text);
  // The same text, but every base64 attachment that is a regular file is
  // opened and its first bytes read instead of being encoded into it: its
  // lines are made as it is sent (see CComposedText). False as for
  // Compose, and also when such a file cannot be opened or read.
  bool Compose(CComposedText& composed);
  // The whole text, attachments read into it, written to 'path' (replaced)
  // or appended to 'out': the bytes a transport sends before it stuffs the
  // dots. False as for Compose, or when the file cannot be written.
  bool ComposeToFile(const std::string& path);
  bool ComposeToBuffer(std::string& out);
  // One attempt of Compose with boundary values made from 'salt'; sets
  // 'bCollision' when a part's content holds one of the boundaries. With
  // 'pFiles' the base64 attachment files are left out of 'text' and
  // opened into it instead.
  bool ComposeWithBoundaries(std::string& text, uint32_t salt, bool& bCollision,
                             std::vector<CComposedFile>* pFiles = nullptr);
  // Puts the priority, mailer, date, subject and address headers into
  // m_headers (called by Compose).
  void AddStandardHeaders();
  // Encodes one part's content: 'content' holds the text (or is replaced by
  // the encoding of 'raw' when raw bytes are given) and receives the
  // encoded content; 'name' receives the encoding's name
  // ("7bit", "8bit", "quoted-printable", "base64"; unchanged for an unknown
  // encoding, which gives an empty content). Raw bytes left to the
  // automatic choice go out as base64 when a text encoding would change
  // their line ends. '*pbFlowed' is set when the text had to be written as
  // format=flowed; delsp=yes (a line longer than the protocol allows).
  static void EncodeContent(int32_t nEncoding, std::string& content, std::string& name,
                            const char* raw = nullptr, size_t nRawCount = 0, bool* pbFlowed = nullptr);

  // A new Message-ID (without angle brackets) for m_strMessageId: unique
  // left part, the sender's domain (or "tarvex.invalid") on the right.
  static std::string MakeMessageId(std::string_view sender);
  // The same with 'right' on the right: a domain, or an address literal
  // ("[192.0.2.1]", "[IPv6:2001:db8::1]"); anything else gives
  // "tarvex.invalid".
  static std::string MakeMessageIdAt(std::string_view right);
  // The Date header's value for m_time and m_nZoneOffset.
  std::string FormatDate() const;
  // Hours x 100 plus minutes, with the sign of the offset (UTC+9 -> 900).
  static int32_t ZoneOffsetFromMinutes(int32_t minutesEastOfUtc);

  std::string m_strSenderName;
  std::string m_strSender;
  std::string m_strToName;
  std::string m_strTo;
  std::string m_strSubject;
  std::vector<CSmtpMsgPart> m_bodies;
  std::vector<CSmtpAddress> m_toList;
  std::vector<CSmtpAddress> m_bccList;
  std::vector<CSmtpAttachment> m_attachments;
  CSmtpHeaderList m_headers;
  CSmtpDateTime m_time;
  int32_t m_nMultipart = kMultipartAuto;
  std::string m_strMessageId;
  int32_t m_nZoneOffset = 0;
  // Set when every attachment file was seen to exist before sending: a
  // file that is gone when the text is made then fails Compose (as an
  // unreadable one does) instead of being left out.
  bool m_bRequireAttachments = false;
};
