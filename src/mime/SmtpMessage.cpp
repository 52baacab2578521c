// CSmtpMessage: the outgoing mail's model, the checks that it can be written, its Message-ID and Date.
#include "mime/SmtpMessage.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "common/Cp932Escapes.h"
#include "codec/Cp932Unicode.h"
#include "codec/EncodedWords.h"
#include "platform/Clock.h"
#include "platform/FileReadable.h"
#include "platform/FileSystem.h"

namespace {

bool HasAnyOf(const std::string& text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string::npos;
}

// Characters that would end or break out of a header value.
constexpr std::string_view kLineBreakBytes("\r\n\0", 3);
constexpr std::string_view kAddressBytes("\r\n\0<>", 5);
constexpr std::string_view kQuotedBytes("\r\n\0\"", 4);

// A CR, LF or NUL that is not part of a folding "CR LF SP" (the form a long
// encoded subject takes): such a byte would end the header early. A TAB
// after the CR LF is refused too: the subject is never folded so, and
// "CR LF TAB" is how the composer continues the parameters of its own
// fields (a boundary among them), which a subject must not imitate.
bool HasBreakOtherThanFolding(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\0' || c == '\n') return true;
    if (c != '\r') continue;
    if (i + 2 >= value.size() || value[i + 1] != '\n' || value[i + 2] != ' ') return true;
    ++i;
  }
  return false;
}

}  // namespace


CSmtpMessage::CSmtpMessage() {
  Platform::IClock& clock = Platform::Clock();
  const int64_t now = clock.UnixTime();
  const Platform::LocalTime local = clock.ToLocalTime(now);
  m_time.wYear = static_cast<uint16_t>(local.nYear);
  m_time.wMonth = static_cast<uint16_t>(local.nMonth);
  m_time.wDayOfWeek = static_cast<uint16_t>(local.nDayOfWeek);
  m_time.wDay = static_cast<uint16_t>(local.nDay);
  m_time.wHour = static_cast<uint16_t>(local.nHour);
  m_time.wMinute = static_cast<uint16_t>(local.nMinute);
  m_time.wSecond = static_cast<uint16_t>(local.nSecond);
  m_time.wMilliseconds = 0;
  m_nZoneOffset = ZoneOffsetFromMinutes(clock.ZoneOffsetMinutes(now));
}

CSmtpMessage::~CSmtpMessage() = default;

namespace {

// Appends a copy: 1, or 0 (and the list unchanged) when memory ran out.
template <class T>
int Append(std::vector<T>& list, T item) {
  try {
    list.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace

int32_t CSmtpMessage::ZoneOffsetFromMinutes(int32_t minutesEastOfUtc) {
  // The bias is what is added to local time to get UTC; quotient and
  // remainder keep its sign, so UTC-3:30 (bias 210) gives -330.
  const int32_t bias = -minutesEastOfUtc;
  return -(bias % 60) - (bias / 60) * 100;
}

int CSmtpMessage::AddBody(const CSmtpMsgPart& part) { return Append(m_bodies, part); }

int CSmtpMessage::AddAttachment(const CSmtpAttachment& attachment) {
  return Append(m_attachments, attachment);
}

int CSmtpMessage::AddRecipient(const std::string& address, const std::string& name) {
  return Append(m_toList, CSmtpAddress(name, address));
}

int CSmtpMessage::AddBccRecipient(const std::string& address, const std::string& name) {
  return Append(m_bccList, CSmtpAddress(name, address));
}

SmtpMessageProblem CSmtpMessage::Check(std::string& detail) const {
  detail.clear();
  const auto fail = [&detail](SmtpMessageProblem problem, const std::string& value) {
    detail = value;
    return problem;
  };
  if (HasBreakOtherThanFolding(m_strSubject)) {
    return fail(SmtpMessageProblem::kSubjectLineBreak, m_strSubject);
  }
  if (HasAnyOf(m_strSender, kAddressBytes)) return fail(SmtpMessageProblem::kAddressUnsafe, m_strSender);
  if (HasAnyOf(m_strTo, kAddressBytes)) return fail(SmtpMessageProblem::kAddressUnsafe, m_strTo);
  if (HasAnyOf(m_strMessageId, kAddressBytes)) {
    return fail(SmtpMessageProblem::kAddressUnsafe, m_strMessageId);
  }
  if (HasAnyOf(m_strSenderName, kQuotedBytes)) {
    return fail(SmtpMessageProblem::kNameUnsafe, m_strSenderName);
  }
  if (HasAnyOf(m_strToName, kQuotedBytes)) return fail(SmtpMessageProblem::kNameUnsafe, m_strToName);
  for (const std::vector<CSmtpAddress>* list : {&m_toList, &m_bccList}) {
    for (const CSmtpAddress& address : *list) {
      if (HasAnyOf(address.m_strAddress, kAddressBytes)) {
        return fail(SmtpMessageProblem::kAddressUnsafe, address.m_strAddress);
      }
      if (HasAnyOf(address.m_strName, kQuotedBytes)) {
        return fail(SmtpMessageProblem::kNameUnsafe, address.m_strName);
      }
    }
  }
  const auto unsafePart = [](const CSmtpMsgPart& part) -> const std::string* {
    for (const std::string* value : {&part.m_strContentType, &part.m_strContentId}) {
      if (HasAnyOf(*value, kAddressBytes)) return value;
    }
    if (HasAnyOf(part.m_strCharset, kQuotedBytes)) return &part.m_strCharset;
    return nullptr;
  };
  for (const CSmtpMsgPart& body : m_bodies) {
    if (const std::string* value = unsafePart(body)) return fail(SmtpMessageProblem::kNameUnsafe, *value);
  }
  for (const CSmtpAttachment& attachment : m_attachments) {
    const std::string shown = attachment.ShownName();
    if (HasAnyOf(shown, attachment.m_bEncodeName ? kLineBreakBytes : kQuotedBytes)) {
      return fail(SmtpMessageProblem::kAttachmentNameUnsafe, shown);
    }
    if (attachment.m_bEncodeName) {
      // A name with characters code page 932 lacks (a Unicode host's) goes
      // out in UTF-8 only; ISO-2022-JP could not carry them.
      std::string converted;
      const bool bUnicode = Common::HasCp932Escapes(shown);
      if (!Codec::AppendLibraryTextAsUtf8(converted, shown) ||
          (!bUnicode && !Codec::AppendSjisAsIso2022JpWords(converted, shown, " "))) {
        return fail(SmtpMessageProblem::kAttachmentNameUnconvertible, shown);
      }
    }
    if (const std::string* value = unsafePart(attachment)) {
      return fail(SmtpMessageProblem::kNameUnsafe, *value);
    }
    // A file that is not there is left out when composing; one that is
    // there but cannot be read must not turn into a mail without it.
    Platform::FileStatus status;
    if (Platform::GetFileStatus(attachment.m_strContent, status) &&
        !Platform::CanReadFile(attachment.m_strContent)) {
      return fail(SmtpMessageProblem::kAttachmentUnreadable, attachment.m_strContent);
    }
  }
  return SmtpMessageProblem::kNone;
}
