// The transfer forms of a part's content and the choice between them.
#include "mime/BodyEncoding.h"

#include <array>
#include <cstring>
#include <utility>

#include "codec/Base64.h"
#include "codec/Flowed.h"
#include "codec/QuotedPrintable.h"
#include "platform/Clock.h"
#include "platform/HostPaths.h"
#include "mime/SmtpMessage.h"

namespace {

// The protocol's limit for a line, its CR LF not counted (RFC 5322, 2.1.1).
constexpr size_t kMaxLineLength = 998;

// Whether raw bytes hold a line end other than CR LF: sent as text, the
// line ends would change on the way.
bool HasLoneLineEnd(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') return true;
    if (bytes[i] == '\r') {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return true;
      ++i;
    }
  }
  return false;
}

}  // namespace

int32_t ChooseEncoding(const char* bytes, size_t count) {
  // Nothing to look at: an empty text needs no encoding.
  if (count == 0) return kEncoding7bit;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  uint64_t printable = 0;
  bool bOther = false;
  bool bLongLine = false;
  int64_t s = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char c = p[i];
    if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 126)) {
      ++printable;
    } else {
      bOther = true;
    }
    if (c == 13) {
      if (static_cast<int64_t>(i) - s - 1 > 76) bLongLine = true;
      s = static_cast<int64_t>(i) + 1;
    }
  }
  if (printable * 100 / count <= 89) return kEncodingBase64;
  if (bLongLine) return kEncodingQuotedPrintable;
  if (bOther) return kEncoding8bit;
  return kEncoding7bit;
}

bool WrapLines(std::string& out, std::string_view in, size_t limit) {
  out.clear();
  if (limit == 0) limit = 1;
  return Codec::AppendTextWithinLineLimit(out, in, limit);
}

void EncodeQuotedPrintable(std::string& out, std::string_view in) {
  out.clear();
  if (in.empty()) return;
  // Every CR ends a line and goes out as CR LF; a lone LF is a byte of its
  // line. Lines are cut at 75 characters and a soft break, but a last piece
  // may use all 76.
  std::string normalized;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\r' || (i + 1 < in.size() && in[i + 1] == '\n')) continue;
    normalized.reserve(in.size() + 64);
    for (size_t k = 0; k < in.size(); ++k) {
      normalized += in[k];
      if (in[k] == '\r' && (k + 1 >= in.size() || in[k + 1] != '\n')) normalized += '\n';
    }
    in = normalized;
    break;
  }
  Codec::QpEncodeRules rules;
  rules.lineEnds = Codec::QpLineEnds::kCrLfPairs;
  rules.bBreakAfterBlank = false;
  rules.bEncodeLoneDot = false;
  rules.bFullLastLine = true;
  Codec::AppendQuotedPrintable(out, in, rules);
}

void CSmtpMessage::EncodeContent(int32_t nEncoding, std::string& content, std::string& name,
                                 const char* raw, size_t nRawCount, bool* pbFlowed) {
  if (pbFlowed != nullptr) *pbFlowed = false;
  const uint32_t nStart = Platform::GetTickCount32();
  const std::string_view working =
      raw != nullptr ? std::string_view(raw, nRawCount) : std::string_view(content);
  // The text encodings read the content as text, up to its first NUL.
  const auto asText = [&working] {
    const void* nul = std::memchr(working.data(), '\0', working.size());
    return nul == nullptr ? working
                          : working.substr(0, static_cast<size_t>(static_cast<const char*>(nul) -
                                                                  working.data()));
  };
  if (nEncoding == kEncodingAuto) {
    nEncoding = ChooseEncoding(working.data(), working.size());
    // A file's bytes arrive as they were only when no line end or line
    // length has to change for the wire.
    if (raw != nullptr && (nEncoding == kEncoding7bit || nEncoding == kEncoding8bit) &&
        (HasLoneLineEnd(working) || std::memchr(working.data(), '\0', working.size()) != nullptr)) {
      nEncoding = kEncodingBase64;
    }
  }

  std::string encoded;
  switch (nEncoding) {
    case kEncoding7bit:
    case kEncoding8bit: {
      name = nEncoding == kEncoding7bit ? "7bit" : "8bit";
      const bool bFlowed = WrapLines(encoded, asText(), kMaxLineLength);
      if (pbFlowed != nullptr) *pbFlowed = bFlowed;
      break;
    }
    case kEncodingQuotedPrintable:
      name = "quoted-printable";
      EncodeQuotedPrintable(encoded, asText());
      break;
    case kEncodingBase64: {
      name = "base64";
      // Lines of 76 characters, no line end after the last.
      Codec::AppendBase64(encoded, working, 76, false);
      break;
    }
    default:
      break;
  }
  content = std::move(encoded);
  Platform::DebugOutput("Encoding took " +
                        std::to_string(Platform::GetTickCount32() - nStart) + "ms\n");
}
