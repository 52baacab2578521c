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
  return static_cast<const char*>(
      ::memmem(from, static_cast<size_t>(end - from), needle.data(), needle.size()));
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
  CMimeFieldList::Clear();
}

bool CMimePart::AllocateContent(int32_t size) {
  m_pContent.reset();
  m_nContentSize = 0;
  if (size < 0) return false;
  m_pContent.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!m_pContent) return false;
  m_nContentSize = size;
  return true;
}

int32_t CMimePart::GetContent(std::string& out) const {
  if (!m_pContent) return 0;
  out.assign(m_pContent.get(), static_cast<size_t>(m_nContentSize));
  return m_nContentSize;
}

void CMimePart::RemovePart(CMimePart* part) {
  std::erase_if(m_parts, [part](const std::unique_ptr<CMimePart>& child) { return child.get() == part; });
}

void CMimePart::DeleteAllParts() {
  while (!m_parts.empty()) m_parts.pop_back();
}

std::unique_ptr<CMimePart> CMimePart::CreatePart(std::string_view mainType) {
  if (mainType.empty()) mainType = "text";
  if (PartTypeCreator creator = FindPartType(mainType)) return creator();
  return std::make_unique<CMimePart>();
}

int32_t CMimePart::Load(const char* text, int32_t length) {
  const int32_t r = CMimeFieldList::Load(text, length);
  if (r == 0) return 0;

  const char* const start = text;
  const char* t = text + r;
  int32_t n = length - r;
  m_pContent.reset();
  m_nContentSize = 0;
  const char* const e = t + n;

  // A multipart part (not nested too deeply) ends its content just after
  // the CR LF in front of its first delimiter. The search begins two bytes
  // early: the CR LF of the empty line can lead the delimiter.
  const bool split = m_nDepth < kMaxNestingDepth && GetMediaType() == kMediaMultipart;
  const std::string boundary = split ? GetBoundary() : std::string();
  const std::string delimiter = "\r\n--" + boundary;
  const char* contentEnd = e;
  if (!boundary.empty()) {
    if (const char* d = FindBytes(std::max(t - 2, start), e, delimiter)) contentEnd = d + 2;
  }

  if (contentEnd - t > 0) {
    std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(TransferEncodingOf(*this));
    coder->SetInput(t, static_cast<int32_t>(contentEnd - t), false);
    const int32_t bound = coder->GetDecodedLength();
    if (bound > INT32_MAX - 4 || !AllocateContent(bound + 4)) return -1;
    const int32_t decoded = coder->Decode(m_pContent.get(), bound);
    if (decoded < 0) return decoded;
    m_pContent[decoded] = '\0';
    m_nContentSize = decoded;
    n -= static_cast<int32_t>(contentEnd - t);
    t = contentEnd;
  }

  if (n <= 0) return static_cast<int32_t>(t - start);
  if (boundary.empty()) return static_cast<int32_t>(e - start);
  const char* p = FindBytes(std::max(t - 2, start), e, delimiter);
  if (p == nullptr) return static_cast<int32_t>(e - start);

  while (p < e) {
    const char* lineEnd = FindCrLf(p + 2, e);
    if (lineEnd == nullptr) break;
    const char* a = lineEnd + 2;
    const char* afterDelimiter = p + delimiter.size();
    if (afterDelimiter + 2 <= e && afterDelimiter[0] == '-' && afterDelimiter[1] == '-') {
      return static_cast<int32_t>(a - start);  // the closing delimiter
    }
    const char* next = FindBytes(a, e, delimiter);
    const char* q = next != nullptr ? next : e;

    CMimeFieldList header;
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
    m_parts.push_back(std::move(created));
    const int32_t childResult = child->Load(a, static_cast<int32_t>(q - a));
    if (childResult < 0) {
      RemovePart(child);
      return childResult;
    }
    p = q;
  }
  return static_cast<int32_t>(e - start);
}

int32_t CMimePart::GetLength() const {
  std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(TransferEncodingOf(*this));
  coder->SetInput(m_pContent.get(), m_pContent ? m_nContentSize : 0, true);
  int64_t total = int64_t{CMimeFieldList::GetLength()} + coder->GetEncodedLength();
  if (!m_parts.empty()) {
    const int64_t b = static_cast<int64_t>(GetBoundary().size());
    for (const auto& child : m_parts) total += child->GetLength() + b + 6;
    total += b + 8;
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t CMimePart::Store(char* out, int32_t room) const {
  int32_t n = CMimeFieldList::Store(out, room);
  if (n == 0) return 0;
  std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(TransferEncodingOf(*this));
  coder->SetInput(m_pContent.get(), m_pContent ? m_nContentSize : 0, true);
  const int32_t encoded = coder->Encode(out + n, room - n);
  if (encoded < 0) return encoded;
  n += encoded;
  if (m_parts.empty()) return n;

  const std::string boundary = GetBoundary();
  if (boundary.empty()) return -1;
  const int32_t b = static_cast<int32_t>(boundary.size());
  bool first = true;
  for (const auto& child : m_parts) {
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
