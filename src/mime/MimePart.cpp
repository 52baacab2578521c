/*
 * Loads a message into a tree of parts and writes the tree back. LoadText reads the header,
 * decodes the content (for a multipart part, the text in front of the first delimiter), then cuts
 * the rest at the delimiter lines and loads a child from each piece, recursively. Children get
 * their depth, their offset in the outermost text and a shared part budget before they load.
 * Malformed input is noted as a defect, while negative results stop the load. Store needs the same
 * boundary parameter to write the children, and GetLength gives the size for its buffer.
 */
#include "mime/MimePart.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mime/PartTypeRegistry.h"
#include "mime/TransferCoderRegistry.h"

namespace {

// First occurrence of 'needle' in [from, end), or null.
const char* FindBytes(const char* from, const char* end, std::string_view needle) {
  if (from >= end || static_cast<size_t>(end - from) < needle.size()) return nullptr;
  const std::string_view haystack(from, static_cast<size_t>(end - from));
  const size_t at = haystack.find(needle);
  return at != std::string_view::npos ? from + at : nullptr;
}

const char* FindCrLf(const char* from, const char* end) { return FindBytes(from, end, "\r\n"); }

std::string_view TransferEncodingOf(const CMimeFieldList& fields) {
  const std::string* value = fields.GetContentTransferEncoding();
  return value != nullptr ? std::string_view(*value) : std::string_view();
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

std::unique_ptr<CMimePart> CMimePart::CreatePart(std::string_view mainType) {
  if (mainType.empty()) mainType = "text";
  // A registered type gets its own class; any other main type becomes a plain CMimePart.
  if (PartTypeCreator creator = FindPartType(mainType)) return creator();
  return std::make_unique<CMimePart>();
}

int32_t CMimePart::Load(const char* text, int32_t length) { return LoadText(text, length, nullptr); }

int32_t CMimePart::LoadInPlace(char* text, int32_t length) { return LoadText(text, length, text); }

// Defects and content are replaced, but fields and children are added to those already there, so a
// part that is loaded again needs Clear first.
int32_t CMimePart::LoadText(const char* text, int32_t length, char* pInPlace) {
  m_defects.clear();
  int32_t ownPartsLeft = kMaxParts;
  // The outermost call owns the counter and every descendant counts down the same one, so the
  // limit holds for the whole message and not per level.
  int32_t* const partsLeft = m_pPartsLeft != nullptr ? m_pPartsLeft : &ownPartsLeft;
  // The pointer leads to a local variable of the outermost call. Dropping it here keeps a later
  // Load on this part from using it after that call has ended.
  m_pPartsLeft = nullptr;
  int32_t fieldsEnd = 0;
  bool bEmptyLine = false;
  const int32_t r = CMimeFieldList::LoadFields(text, length, fieldsEnd, bEmptyLine);
  if (r == 0) {
    // Empty text also gives 0 but is no defect.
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
  // The CR LF belongs to the delimiter, so for boundary x the search is for CR LF followed by --x,
  // and a --x in the middle of a line does not match.
  const std::string delimiter = "\r\n--" + boundary;
  const char* contentEnd = e;
  if (!boundary.empty()) {
    if (const char* d = FindBytes(std::max(t - 2, start), e, delimiter)) contentEnd = d + 2;
  }

  // When the delimiter directly follows the header, contentEnd equals t and the part has no
  // content.
  if (contentEnd - t > 0) {
    std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(TransferEncodingOf(*this));
    coder->SetInput(t, static_cast<int32_t>(contentEnd - t), false);
    // A single part's content may replace its own encoded form (the
    // children of a multipart one load from text they do not own).
    char* const inPlace = pInPlace != nullptr && !multipart ? pInPlace + (t - start) : nullptr;
    // A negative result means the content was not decoded in place, and a buffer of its own is
    // used instead.
    const int32_t decodedInPlace = inPlace != nullptr ? coder->DecodeInPlace(inPlace) : -1;
    if (decodedInPlace >= 0) {
      m_inPlaceContent = std::string_view(inPlace, static_cast<size_t>(decodedInPlace));
    } else {
      const int32_t bound = coder->GetDecodedLength();
      // The limit keeps bound + 4 from overflowing. The extra bytes hold the NUL written below,
      // which m_nContentSize does not count.
      if (bound > INT32_MAX - 4 || !AllocateContent(bound + 4)) return -1;
      const int32_t decoded = coder->Decode(m_pContent.get(), bound);
      if (decoded < 0) return decoded;
      m_pContent[decoded] = '\0';
      m_nContentSize = decoded;
    }
    if (coder->m_decodeEnd == Codec::DecodeEnd::kTruncated) {
      AddDefect(MimeDefectKind::kTruncatedContent, offsetOf(contentEnd));
    } else if (coder->m_decodeEnd == Codec::DecodeEnd::kDataAfterEnd) {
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
  // If there was content, t now stands behind the delimiter's CR LF, so starting two bytes back
  // finds the same delimiter again.
  const char* p = FindBytes(std::max(t - 2, start), e, delimiter);
  if (p == nullptr) {
    unclosed();
    return offsetOf(e);
  }

  while (p < e) {
    const char* afterDelimiter = p + delimiter.size();
    const bool closing = afterDelimiter + 2 <= e && afterDelimiter[0] == '-' && afterDelimiter[1] == '-';
    // Starts behind the delimiter's own CR LF, which would otherwise be taken for the end of the
    // line.
    const char* lineEnd = FindCrLf(p + 2, e);
    if (lineEnd == nullptr) {
      // A closing delimiter may end the text without a line end of its own.
      if (closing) return offsetOf(e);
      break;
    }
    const char* a = lineEnd + 2;
    if (closing) return offsetOf(a);
    const char* next = FindBytes(a, e, delimiter);
    // The child ends in front of the CR LF that leads the next delimiter, so that line break is
    // not part of its content.
    const char* q = next != nullptr ? next : e;

    if (*partsLeft <= 0) {
      // The rest of the body stays unread: no part, no content.
      AddDefect(MimeDefectKind::kTooManyParts, offsetOf(p + 2));
      return offsetOf(e);
    }
    // Counted before the child loads, so its own children draw on what is left.
    --*partsLeft;
    CMimeFieldList header;
    // Reads the child's header once ahead, because its main type decides which class to create;
    // the child then reads the same text itself.
    header.Load(a, static_cast<int32_t>(q - a));
    std::unique_ptr<CMimePart> created;
    try {
      created = CreatePart(header.GetMainType());
    } catch (const std::bad_alloc&) {
      return -1;
    }
    if (!created) return -1;
    CMimePart* child = created.get();
    child->m_nDepth = m_nDepth + 1;
    // Has to be set before the child loads, since AddDefect adds it to each position. A child at
    // 30 in a part that starts at 100 gets 130.
    child->m_nOffset = m_nOffset + offsetOf(a);
    child->m_pPartsLeft = partsLeft;
    m_parts.push_back(std::move(created));
    const int32_t childResult = child->Load(a, static_cast<int32_t>(q - a));
    // A result of 0 (unreadable header) keeps the child together with its defect. A negative one
    // removes it and ends the load, while the children before it stay.
    if (childResult < 0) {
      RemovePart(child);
      return childResult;
    }
    // Without a next delimiter q is e, so the loop ends and the missing closing line is noted.
    p = q;
  }
  unclosed();
  return offsetOf(e);
}

int32_t CMimePart::GetLength() const {
  std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(TransferEncodingOf(*this));
  coder->SetInput(ContentView(), true);
  int64_t total = int64_t{CMimeFieldList::GetLength()} + coder->GetEncodedLength();
  if (!m_parts.empty()) {
    const int64_t b = static_cast<int64_t>(GetBoundary().size());
    // Each child costs CR LF, "--", the boundary and CR LF; the closing line has two more dashes.
    // For boundary x that is 7 bytes per child and 9 at the end. Store can come out two bytes
    // shorter, because its first delimiter may reuse a CR LF.
    for (const auto& child : m_parts) total += child->GetLength() + b + 6;
    total += b + 8;
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t CMimePart::Store(char* out, int32_t room) const {
  int32_t n = CMimeFieldList::Store(out, room);
  if (n == 0) return 0;
  std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(TransferEncodingOf(*this));
  coder->SetInput(ContentView(), true);
  const int32_t encoded = coder->Encode(out + n, room - n);
  if (encoded < 0) return encoded;
  n += encoded;
  if (m_parts.empty()) return n;

  const std::string boundary = GetBoundary();
  // Children cannot be told apart without a boundary, so the result is -1 even though the header
  // and the content are already in the buffer.
  if (boundary.empty()) return -1;
  const int32_t b = static_cast<int32_t>(boundary.size());
  bool first = true;
  for (const auto& child : m_parts) {
    // Running out of room here ends the loop with a shorter result and no error, so the buffer
    // should have the size GetLength gives.
    if (room - n < b + 6) break;
    // The first delimiter's CR LF takes the place of the one that ends the
    // preamble (or the header).
    if (first && n >= 2 && out[n - 2] == '\r' && out[n - 1] == '\n') n -= 2;
    first = false;
    std::memcpy(out + n, "\r\n--", 4);
    std::memcpy(out + n + 4, boundary.data(), static_cast<size_t>(b));
    std::memcpy(out + n + 4 + b, "\r\n", 2);
    n += b + 6;
    const int32_t r = child->Store(out + n, room - n);
    // An error in a nested part ends the whole Store and is passed up unchanged.
    if (r < 0) return r;
    n += r;
  }
  if (room - n >= b + 8) {
    std::memcpy(out + n, "\r\n--", 4);
    std::memcpy(out + n + 4, boundary.data(), static_cast<size_t>(b));
    std::memcpy(out + n + 4 + b, "--\r\n", 4);
    n += b + 8;
  }
  return n;
}
