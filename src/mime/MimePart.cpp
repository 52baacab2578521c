// CMimePart's parse: the header, the content decoded (in place where it can be), multipart bodies split.
#include "mime/MimePart.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mime/TransferDecoding.h"

namespace {

// First occurrence of 'needle' in [from, end), or null.
const char* FindBytes(const char* from, const char* end, std::string_view needle) {
  if (from >= end || static_cast<size_t>(end - from) < needle.size()) return nullptr;
  const std::string_view haystack(from, static_cast<size_t>(end - from));
  const size_t at = haystack.find(needle);
  return at != std::string_view::npos ? from + at : nullptr;
}

const char* FindCrLf(const char* from, const char* end) { return FindBytes(from, end, "\r\n"); }

// First delimiter line in [from, end): CR LF, "--" and the boundary
// ('delimiter'), then "--" or nothing, then blanks only up to the line's
// end or the end of the text (RFC 2046). A line that only starts with the
// delimiter (a longer boundary of a nested part, text) is none.
const char* FindDelimiter(const char* from, const char* end, std::string_view delimiter) {
  for (const char* p = FindBytes(from, end, delimiter); p != nullptr; p = FindBytes(p + 1, end, delimiter)) {
    const char* q = p + delimiter.size();
    if (end - q >= 2 && q[0] == '-' && q[1] == '-') q += 2;
    while (q < end && (*q == ' ' || *q == '\t')) ++q;
    if (q == end || (end - q >= 2 && q[0] == '\r' && q[1] == '\n')) return p;
  }
  return nullptr;
}

MimeTransferEncoding TransferEncodingOf(const CMimeFieldList& fields) {
  const std::string* value = fields.GetContentTransferEncoding();
  return TransferEncodingNamed(value != nullptr ? std::string_view(*value) : std::string_view());
}

}  // namespace

CMimePart::~CMimePart() { Clear(); }

void CMimePart::Clear() {
  DeleteAllParts();
  m_pContent.reset();
  m_nContentSize = 0;
  m_inPlaceContent = {};
  m_defects.clear();
  CMimeFieldList::Clear();
}

void CMimePart::AddDefect(MimeDefectKind kind, int32_t offsetInPart) {
  // m_nOffset is where this part starts in the outermost text: a defect at 20 in a part that
  // starts at 100 is recorded as 120.
  m_defects.push_back(MimeDefect{kind, m_nOffset + offsetInPart});
}

bool CMimePart::AllocateContent(int32_t size) {
  m_pContent.reset();
  m_nContentSize = 0;
  m_inPlaceContent = {};
  if (size < 0) return false;
  // With nothrow a failed allocation becomes a false result, which LoadText turns into -1.
  m_pContent.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!m_pContent) return false;
  m_nContentSize = size;
  return true;
}

int32_t CMimePart::GetContent(std::string& out) const {
  // With no content at all 'out' is left as it was; content that is present but empty clears it.
  // Both return 0.
  if (!m_pContent && m_inPlaceContent.data() == nullptr) return 0;
  out.assign(ContentView());
  return static_cast<int32_t>(ContentView().size());
}

void CMimePart::RemovePart(CMimePart* part) {
  // Erasing the owning pointer destroys the child, so 'part' must not be used afterwards.
  std::erase_if(m_parts, [part](const std::unique_ptr<CMimePart>& child) { return child.get() == part; });
}

void CMimePart::DeleteAllParts() {
  while (!m_parts.empty()) m_parts.pop_back();
}

int32_t CMimePart::Load(const char* text, int32_t length) { return LoadText(text, length, nullptr); }

int32_t CMimePart::LoadInPlace(char* text, int32_t length) { return LoadText(text, length, text); }

int32_t CMimePart::LoadText(const char* text, int32_t length, char* pInPlace) {
  m_defects.clear();
  int32_t ownPartsLeft = kMaxParts;
  int32_t* const partsLeft = m_pPartsLeft != nullptr ? m_pPartsLeft : &ownPartsLeft;
  m_pPartsLeft = nullptr;
  int32_t fieldsEnd = 0;
  bool bEmptyLine = false;
  HeaderEnd headerEnd;
  const int32_t r = CMimeFieldList::LoadFields(text, length, fieldsEnd, bEmptyLine, &headerEnd);
  for (const int32_t at : headerEnd.blankLines) AddDefect(MimeDefectKind::kBlankLineInHeader, at);
  if (r == 0 && !headerEnd.bLineWithoutField) {
    if (length > 0) AddDefect(MimeDefectKind::kUnreadableHeader, length);
    return 0;
  }
  if (!bEmptyLine) AddDefect(MimeDefectKind::kHeaderWithoutEmptyLine, fieldsEnd);

  const char* const start = text;
  const char* t = text + r;
  int32_t n = length - r;
  m_pContent.reset();
  m_nContentSize = 0;
  m_inPlaceContent = {};
  const char* const e = t + n;
  const auto offsetOf = [start](const char* at) { return static_cast<int32_t>(at - start); };

  // A multipart part (not nested too deeply) ends its content just after
  // the CR LF in front of its first delimiter. The search begins two bytes
  // early: the CR LF of the empty line can lead the delimiter.
  const bool multipart = GetMediaType() == kMediaMultipart;
  const bool split = m_nDepth < kMaxNestingDepth && multipart;
  const std::string boundary = split ? GetBoundary() : std::string();
  if (multipart && !split) AddDefect(MimeDefectKind::kNestingTooDeep, 0);
  if (split && boundary.empty()) AddDefect(MimeDefectKind::kMultipartWithoutBoundary, 0);
  const std::string delimiter = "\r\n--" + boundary;
  const char* contentEnd = e;
  if (!boundary.empty()) {
    if (const char* d = FindDelimiter(std::max(t - 2, start), e, delimiter)) contentEnd = d + 2;
  }

  if (contentEnd - t > 0) {
    const MimeTransferEncoding encoding = TransferEncodingOf(*this);
    const int32_t encodedLength = static_cast<int32_t>(contentEnd - t);
    MimeDecoded decoded;
    // A single part's content may replace its own encoded form (the
    // children of a multipart one load from text they do not own).
    char* const inPlace = pInPlace != nullptr && !multipart ? pInPlace + (t - start) : nullptr;
    if (inPlace != nullptr && DecodeTransferInPlace(encoding, inPlace, encodedLength, decoded)) {
      m_inPlaceContent = std::string_view(inPlace, static_cast<size_t>(decoded.nWritten));
    } else {
      const int32_t bound = DecodedLengthBound(encoding, encodedLength);
      if (bound > INT32_MAX - 4 || !AllocateContent(bound + 4)) return -1;
      decoded = DecodeTransfer(encoding, std::string_view(t, static_cast<size_t>(encodedLength)), m_pContent.get(),
                               m_bKeepStrayEquals);
      m_pContent[decoded.nWritten] = '\0';
      m_nContentSize = decoded.nWritten;
    }
    if (decoded.end == Codec::DecodeEnd::kTruncated) {
      AddDefect(MimeDefectKind::kTruncatedContent, offsetOf(contentEnd));
    } else if (decoded.end == Codec::DecodeEnd::kDataAfterEnd) {
      AddDefect(MimeDefectKind::kDataAfterPadding, offsetOf(contentEnd));
    }
    n -= static_cast<int32_t>(contentEnd - t);
    t = contentEnd;
  }

  // From here on a multipart body that ends before its closing delimiter
  // line is a defect; the result stays what was read.
  const auto unclosed = [&]() {
    if (!boundary.empty()) AddDefect(MimeDefectKind::kMissingClosingBoundary, offsetOf(e));
  };
  if (n <= 0) {
    unclosed();
    return offsetOf(t);
  }
  if (boundary.empty()) return offsetOf(e);
  const char* p = FindDelimiter(std::max(t - 2, start), e, delimiter);
  if (p == nullptr) {
    unclosed();
    return offsetOf(e);
  }

  while (p < e) {
    const char* afterDelimiter = p + delimiter.size();
    const bool closing = afterDelimiter + 2 <= e && afterDelimiter[0] == '-' && afterDelimiter[1] == '-';
    const char* lineEnd = FindCrLf(p + 2, e);
    if (lineEnd == nullptr) {
      // A closing delimiter may end the text without a line end of its own.
      if (closing) return offsetOf(e);
      break;
    }
    const char* a = lineEnd + 2;
    if (closing) return offsetOf(a);
    const char* next = FindDelimiter(a, e, delimiter);
    const char* q = next != nullptr ? next : e;

    if (*partsLeft <= 0) {
      // The rest of the body stays unread: no part, no content.
      AddDefect(MimeDefectKind::kTooManyParts, offsetOf(p + 2));
      return offsetOf(e);
    }
    --*partsLeft;
    std::unique_ptr<CMimePart> created(new (std::nothrow) CMimePart);
    if (!created) return -1;
    CMimePart* child = created.get();
    child->m_nDepth = m_nDepth + 1;
    child->m_nOffset = m_nOffset + offsetOf(a);
    child->m_pPartsLeft = partsLeft;
    child->m_bKeepStrayEquals = m_bKeepStrayEquals;
    m_parts.push_back(std::move(created));
    const int32_t childResult = child->Load(a, static_cast<int32_t>(q - a));
    if (childResult < 0) {
      RemovePart(child);
      return childResult;
    }
    p = q;
  }
  unclosed();
  return offsetOf(e);
}
