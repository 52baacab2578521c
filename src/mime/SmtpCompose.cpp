// Composing an outgoing message: the header block, the choice between a
// single part and a multipart body, boundaries, part headers, attachment
// files and their content types.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "common/Cp932Escapes.h"
#include "codec/Base64.h"
#include "codec/Cp932Unicode.h"
#include "codec/EncodedWords.h"
#include "codec/Rfc2231.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MimeTypes.h"
#include "mime/ComposedSource.h"
#include "mime/ComposedText.h"
#include "mime/SmtpMessage.h"

namespace {

const char kPreamble[] = "This is a multipart message in MIME format";
const char kDefaultContentType[] = "application/octet-stream";

// The boundary is built from the tick (predictable: a text can hold it by
// chance or on purpose); another salt gives another value.
std::string MakeBoundary(const char* format, uint32_t salt) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format,
                static_cast<unsigned>(Platform::GetTickCount32() + salt * 0x9E3779B9u));
  return buffer;
}

// The tries at a boundary no content holds. Every try picks a value a text
// that holds the earlier ones cannot foresee (the salt spreads them), so
// the last try is never needed in practice.
constexpr uint32_t kBoundaryTries = 16;

bool StartsWithTextType(const std::string& contentType) {
  if (contentType.size() < 5) return false;
  static const char kText[] = "text/";
  for (size_t i = 0; i < 5; ++i) {
    char c = contentType[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kText[i]) return false;
  }
  return true;
}

void ReplaceHeader(CSmtpHeaderList& headers, const std::string& name, const std::string& value) {
  const int32_t index = headers.Find(name);
  if (index >= 0) headers.Remove(index);
  headers.Add(name, value);
}

void AddHeaderIfMissing(CSmtpHeaderList& headers, const std::string& name, const std::string& value) {
  if (headers.Find(name) < 0) headers.Add(name, value);
}

// "name" <address>, or <address> alone.
void AppendMailbox(std::string& value, const std::string& name, const std::string& address) {
  if (!name.empty()) {
    value += '"';
    value += name;
    value += "\" ";
  }
  value += '<';
  value += address;
  value += '>';
}

// The content type an attachment is sent with: its own when set, else the
// one listed for the extension of its shown name (from the name's first
// "."), else application/octet-stream.
std::string AttachmentContentType(const CSmtpAttachment& attachment, const std::string& shown) {
  std::string contentType = kDefaultContentType;
  const size_t dot = shown.find('.');
  if (dot != std::string::npos) {
    Platform::LookUpContentType(std::string_view(shown).substr(dot + 1), contentType);
  }
  if (!attachment.m_strContentType.empty()) contentType = attachment.m_strContentType;
  return contentType;
}

// A quoted-string: '"' and '\\' escaped.
void AppendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

bool IsAscii(std::string_view value) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ";" name="shown". A name to encode that is not ASCII goes out as an
// ISO-2022-JP word (name=, for older readers) or in the RFC 2231 extended
// form in UTF-8 (filename*=, which standard readers prefer); the check
// before composing made sure both conversions work.
void AppendNameParameter(std::string& out, std::string_view parameter, const std::string& shown,
                         bool bEncode, bool bExtended) {
  if (!bEncode) {
    out += ";\r\n\t";
    out.append(parameter);
    out += "=\"" + shown + "\"";
    return;
  }
  if (IsAscii(shown)) {
    out += ";\r\n\t";
    out.append(parameter);
    out += '=';
    AppendQuoted(out, shown);
    return;
  }
  std::string utf8;
  Codec::AppendLibraryTextAsUtf8(utf8, shown);
  if (bExtended) {
    Codec::AppendExtendedParameter(out, parameter, utf8);
    return;
  }
  std::string words;
  if (Common::HasCp932Escapes(shown)) {
    // Characters code page 932 lacks: UTF-8 words, each of whole
    // characters and within 75 characters (45 bytes make 60 of base64).
    constexpr size_t kWordBytes = 45;
    for (size_t pos = 0; pos < utf8.size();) {
      size_t end = std::min(pos + kWordBytes, utf8.size());
      while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
      if (!words.empty()) words += ' ';
      Codec::AppendEncodedWords(words, std::string_view(utf8).substr(pos, end - pos), "UTF-8", 'B');
      pos = end;
    }
  } else {
    Codec::AppendSjisAsIso2022JpWords(words, shown, " ");
  }
  out += ";\r\n\t";
  out.append(parameter);
  out += "=\"" + words + "\"";
}

// Opens the file whose lines are made as it is sent and reads its first
// piece now, so that a file that cannot be read stops the mail before any
// of it goes out.
bool OpenComposedFile(const std::string& path, CComposedFile& composed) {
  composed.strPath = path;
  composed.pFile = std::make_unique<Platform::CReadFile>();
  uint64_t size = 0;
  if (!composed.pFile->Open(path, size)) return false;
  const size_t first = size < CComposedFile::kReadBytes ? static_cast<size_t>(size) : CComposedFile::kReadBytes;
  composed.strFirst.resize(first);
  size_t got = 0;
  while (got < first) {
    const int64_t n = composed.pFile->Read(composed.strFirst.data() + got, first - got);
    if (n < 0) return false;
    if (n == 0) {
      // Shorter than its size said: the file as it is now is the whole of it.
      size = got;
      break;
    }
    got += static_cast<size_t>(n);
  }
  composed.strFirst.resize(got);
  composed.nBytes = size;
  return true;
}

}  // namespace

namespace {

bool IsDomainByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A plain domain, or an address literal in brackets.
bool IsMessageIdRight(std::string_view right) {
  if (right.size() > 2 && right.front() == '[' && right.back() == ']') {
    right = right.substr(1, right.size() - 2);
    for (const char c : right) {
      if (!IsDomainByte(c) && c != ':') return false;
    }
    return true;
  }
  if (right.empty()) return false;
  for (const char c : right) {
    if (!IsDomainByte(c)) return false;
  }
  return true;
}

}  // namespace

std::string CSmtpMessage::MakeMessageId(std::string_view sender) {
  const size_t at = sender.rfind('@');
  std::string_view host = at == std::string_view::npos ? std::string_view() : sender.substr(at + 1);
  // Only a plain domain serves from an address.
  if (!host.empty() && host.front() == '[') host = {};
  return MakeMessageIdAt(host);
}

std::string CSmtpMessage::MakeMessageIdAt(std::string_view right) {
  static std::atomic<uint32_t> s_nSequence{0};
  static const uint64_t s_nRandom = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }();
  if (!IsMessageIdRight(right)) right = "tarvex.invalid";
  char left[64];
  std::snprintf(left, sizeof left, "%llx.%llx.%x", static_cast<unsigned long long>(Platform::Clock().UnixTime()),
                static_cast<unsigned long long>(s_nRandom), static_cast<unsigned>(++s_nSequence));
  return std::string(left) + "@" + std::string(right);
}

std::string CSmtpMessage::FormatDate() const {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = m_time.wDayOfWeek < 7 ? kDays[m_time.wDayOfWeek] : "";
  const char* month = (m_time.wMonth >= 1 && m_time.wMonth <= 12) ? kMonths[m_time.wMonth - 1] : "";
  const int32_t offset = m_nZoneOffset;
  const long magnitude = offset < 0 ? -static_cast<long>(offset) : static_cast<long>(offset);
  char buffer[96];
  // A zero offset is written -0000: the local zone is not known to be UTC.
  std::snprintf(buffer, sizeof buffer, "%s, %u %s %04u %02u:%02u:%02u %c%4.4ld", day,
                static_cast<unsigned>(m_time.wDay), month, static_cast<unsigned>(m_time.wYear),
                static_cast<unsigned>(m_time.wHour), static_cast<unsigned>(m_time.wMinute),
                static_cast<unsigned>(m_time.wSecond), offset > 0 ? '+' : '-', magnitude);
  return buffer;
}

void CSmtpMessage::AddStandardHeaders() {
  AddHeaderIfMissing(m_headers, "X-Priority", "3 (Normal)");
  AddHeaderIfMissing(m_headers, "X-MSMail-Priority", "Normal");
  AddHeaderIfMissing(m_headers, "X-Mailer", "Tarvex");
  AddHeaderIfMissing(m_headers, "Importance", "Normal");

  ReplaceHeader(m_headers, "Date", FormatDate());
  ReplaceHeader(m_headers, "Subject", m_strSubject);

  std::string to;
  if (!m_strToName.empty()) {
    to += '"';
    to += m_strToName;
    to += "\" ";
  }
  if (!m_strTo.empty()) {
    to += '<';
    to += m_strTo;
    to += '>';
  }
  for (const CSmtpAddress& address : m_toList) {
    if (!to.empty()) to += ",\r\n\t";
    AppendMailbox(to, address.m_strName, address.m_strAddress);
  }
  ReplaceHeader(m_headers, "To", to);

  std::string from;
  AppendMailbox(from, m_strSenderName, m_strSender);
  ReplaceHeader(m_headers, "From", from);
}

bool CSmtpMessage::Compose(std::string& text) {
  // A content line that equals a boundary line would end its part early at
  // the reader, and the rest would be lost: then the text is made again
  // with other boundaries.
  bool bComplete = true;
  for (uint32_t salt = 0; salt < kBoundaryTries; ++salt) {
    bool bCollision = false;
    bComplete = ComposeWithBoundaries(text, salt, bCollision);
    if (!bCollision) break;
  }
  return bComplete;
}

bool CSmtpMessage::Compose(CComposedText& composed) {
  bool bComplete = true;
  for (uint32_t salt = 0; salt < kBoundaryTries; ++salt) {
    bool bCollision = false;
    composed.m_files.clear();
    bComplete = ComposeWithBoundaries(composed.m_strText, salt, bCollision, &composed.m_files);
    if (!bCollision) break;
  }
  return bComplete;
}

namespace {

// Composes the message and hands its text, files read as they come, to
// 'sink' in pieces.
template <class Sink>
bool ComposeInto(CSmtpMessage& message, Sink sink) {
  CComposedSource source;
  if (!source.Compose(message)) return false;
  std::string piece(CComposedFile::kReadBytes, '\0');
  for (;;) {
    const size_t n = source.Read(piece.data(), piece.size());
    if (n == 0) return !source.Failed();
    if (!sink(std::string_view(piece.data(), n))) return false;
  }
}

}  // namespace

bool CSmtpMessage::ComposeToBuffer(std::string& out) {
  return ComposeInto(*this, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

bool CSmtpMessage::ComposeToFile(const std::string& path) {
  // The file is opened (and emptied) only once the text can be made.
  Platform::CAppendFile file;
  bool bOpened = false;
  const bool bWritten = ComposeInto(*this, [&](std::string_view piece) {
    if (!bOpened) {
      if (!Platform::WriteWholeFile(path, {}) || !file.Open(path)) return false;
      bOpened = true;
    }
    return file.Append(piece);
  });
  if (bWritten && !bOpened) return Platform::WriteWholeFile(path, {});
  return bWritten;
}

bool CSmtpMessage::ComposeWithBoundaries(std::string& text, uint32_t salt, bool& bCollision,
                                         std::vector<CComposedFile>* pFiles) {
  text.clear();
  bCollision = false;
  bool bComplete = true;
  const size_t nBodies = m_bodies.size();
  const size_t nAttachments = m_attachments.size();

  const int32_t contentTypeIndex = m_headers.Find("Content-Type");
  if (contentTypeIndex >= 0) m_headers.Remove(contentTypeIndex);

  const bool bMultipart = nBodies + nAttachments > 1;
  std::string outer;
  std::string inner;
  if (bMultipart) {
    outer = MakeBoundary("CSmtpMsgPart123X456_000_%8.8X", salt);
    if (m_nMultipart == kMultipartAuto) {
      m_nMultipart = nAttachments == 0 ? kMultipartAlternative : kMultipartMixed;
    }
    std::string value = "multipart/";
    switch (m_nMultipart) {
      case kMultipartMixed: value += "mixed"; break;
      case kMultipartAlternative: value += "alternative"; break;
      case kMultipartRelated: value += "related"; break;
      default: break;
    }
    value += ";\r\n\tboundary=\"" + outer + "\"";
    m_headers.Add("Content-Type", value);
  }

  ReplaceHeader(m_headers, "MIME-Version", "1.0");
  const int32_t messageIdIndex = m_headers.Find("Message-ID");
  if (messageIdIndex >= 0) m_headers.Remove(messageIdIndex);
  if (!m_strMessageId.empty()) m_headers.Add("Message-ID", "<" + m_strMessageId + ">");

  AddStandardHeaders();

  for (int32_t i = m_headers.GetCount() - 1; i >= 0; --i) {
    text += m_headers.GetName(i);
    text += ": ";
    text += m_headers.GetValue(i);
    text += "\r\n";
  }

  if (bMultipart) {
    text += "\r\n";
    text += kPreamble;
    text += "\r\n";
  }

  if (nAttachments > 0 && nBodies > 1 && bMultipart) {
    inner = MakeBoundary("CSmtpMsgPart123X456_001_%8.8X", salt);
    text += "\r\n--" + outer + "\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + inner +
            "\"\r\n";
  }

  std::string content;
  std::string encodingName;
  // Any occurrence counts, not only one at a line start: another value
  // costs nothing.
  const auto holdsBoundary = [&](const std::string& part) {
    return (!outer.empty() && part.find(outer) != std::string::npos) ||
           (!inner.empty() && part.find(inner) != std::string::npos);
  };
  for (const CSmtpMsgPart& body : m_bodies) {
    if (!inner.empty() || !outer.empty()) text += "\r\n--" + (!inner.empty() ? inner : outer) + "\r\n";
    content = body.m_strContent;
    encodingName.clear();
    bool bFlowed = false;
    EncodeContent(body.m_nEncoding, content, encodingName, nullptr, 0, &bFlowed);
    text += "Content-Type: ";
    text += body.m_strContentType;
    if (StartsWithTextType(body.m_strContentType)) {
      text += ";\r\n\tcharset=\"" + body.m_strCharset + "\"";
      // Only a text that had to be cut says so: readers that ignore the
      // parameter see lines as the host wrote them everywhere else.
      if (bFlowed) text += ";\r\n\tformat=flowed; delsp=yes";
    }
    text += "\r\n";
    text += "Content-Transfer-Encoding: ";
    text += encodingName;
    if (!body.m_strContentId.empty()) text += "\r\nContent-ID: <" + body.m_strContentId + ">";
    text += "\r\n\r\n";
    if (holdsBoundary(content)) bCollision = true;
    text += content;
  }

  if (!inner.empty()) text += "\r\n--" + inner + "--\r\n";

  std::string fileBytes;
  for (const CSmtpAttachment& attachment : m_attachments) {
    const std::string& path = attachment.m_strContent;
    Platform::FileStatus status;
    // A file that is not there is left out; one that is there but cannot
    // be read makes the text incomplete.
    if (!Platform::GetFileStatus(path, status)) {
      if (m_bRequireAttachments) bComplete = false;
      continue;
    }
    // Base64 is written straight into its lines, and never holds a
    // boundary (they contain "_", which is not in its alphabet) nor a line
    // that starts with a dot: it needs neither check. An empty file, or a
    // system file that tells no size, is read whole: that costs nothing.
    const bool bBase64 = attachment.m_nEncoding == kEncodingBase64;
    CComposedFile streamed;
    if (pFiles != nullptr && bBase64 && status.bRegular && status.nSize > 0) {
      if (!OpenComposedFile(path, streamed)) {
        bComplete = false;
        continue;
      }
    } else if (!Platform::ReadWholeFile(path, fileBytes)) {
      bComplete = false;
      continue;
    }
    if (bMultipart) text += "\r\n--" + outer + "\r\n";
    const std::string shown = attachment.ShownName();
    const std::string contentType = AttachmentContentType(attachment, shown);
    text += "Content-Type: " + contentType;
    // A file's bytes are whatever the file holds: no charset is claimed
    // for them.
    AppendNameParameter(text, "name", shown, attachment.m_bEncodeName, false);
    text += "\r\n";

    encodingName.clear();
    content.clear();
    if (bBase64) {
      encodingName = "base64";
    } else {
      EncodeContent(attachment.m_nEncoding, content, encodingName, fileBytes.data(), fileBytes.size());
      std::string().swap(fileBytes);
    }
    text += "Content-Transfer-Encoding: " + encodingName + "\r\n";
    text += "Content-Disposition: ";
    text += attachment.m_bInline ? "inline" : "attachment";
    AppendNameParameter(text, "filename", shown, attachment.m_bEncodeName, true);
    if (!attachment.m_strContentId.empty()) text += "\r\nContent-ID: <" + attachment.m_strContentId + ">";
    text += "\r\n\r\n";
    if (streamed.pFile != nullptr) {
      streamed.nAt = text.size();
      pFiles->push_back(std::move(streamed));
      continue;
    }
    if (bBase64) {
      text.reserve(text.size() + Codec::Base64LinesLength(fileBytes.size(), CComposedFile::kLineLength, false) +
                   outer.size() + 16);
      Codec::AppendBase64(text, fileBytes, CComposedFile::kLineLength, false);
      std::string().swap(fileBytes);
      continue;
    }
    text.reserve(text.size() + content.size() + outer.size() + 16);
    if (holdsBoundary(content)) bCollision = true;
    text += content;
    std::string().swap(content);
  }

  if (bMultipart) text += "\r\n--" + outer + "--\r\n";
  return bComplete;
}
