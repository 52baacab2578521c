// Decoding a body by its Content-Transfer-Encoding, over the codec core.
#include "mime/TransferDecoding.h"

#include <cstring>

#include "codec/Base64.h"
#include "codec/QuotedPrintable.h"
#include "common/AsciiText.h"

namespace {

Codec::QpDecodeRules BodyQpRules(bool bKeepStrayEquals) {
  Codec::QpDecodeRules rules;
  // In a body an underscore is an ordinary character; it stands for a blank only in the Q encoding
  // of header words.
  rules.bUnderscoreIsBlank = false;
  rules.bLowerCaseHex = false;
  rules.bKeepStrayEquals = bKeepStrayEquals;
  return rules;
}

}  // namespace

MimeTransferEncoding TransferEncodingNamed(std::string_view value) {
  if (Common::EqualsIgnoringAsciiCase(value, "base64")) return MimeTransferEncoding::kBase64;
  if (Common::EqualsIgnoringAsciiCase(value, "quoted-printable")) return MimeTransferEncoding::kQuotedPrintable;
  return MimeTransferEncoding::kIdentity;
}

int32_t DecodedLengthBound(MimeTransferEncoding encoding, int32_t length) {
  // Keeps a negative length away from the size_t cast below, where it would become a huge value.
  if (length <= 0) return 0;
  // Identity copies byte for byte and quoted-printable only shrinks ("=41", three bytes, becomes
  // "A"), so the encoded length is room enough.
  if (encoding != MimeTransferEncoding::kBase64) return length;
  return static_cast<int32_t>(Codec::Base64DecodedBound(static_cast<size_t>(length)));
}

MimeDecoded DecodeTransfer(MimeTransferEncoding encoding, std::string_view in, char* out, bool bKeepStrayEquals) {
  MimeDecoded decoded;
  // Empty input reports 0 bytes and kComplete, and 'out' is not touched.
  if (in.empty()) return decoded;
  switch (encoding) {
    case MimeTransferEncoding::kBase64: {
      const Codec::Base64Decoded result = Codec::DecodeBase64(in, out, Codec::kBase64MimeRules);
      decoded.nWritten = static_cast<int32_t>(result.nWritten);
      decoded.end = result.end;
      break;
    }
    case MimeTransferEncoding::kQuotedPrintable: {
      const Codec::QpDecoded result = Codec::DecodeQuotedPrintable(in, out, BodyQpRules(bKeepStrayEquals));
      decoded.nWritten = static_cast<int32_t>(result.nWritten);
      decoded.end = result.end;
      break;
    }
    case MimeTransferEncoding::kIdentity:
      // memcpy needs buffers that don't overlap, so DecodeTransferInPlace answers identity itself
      // and never comes here with it.
      std::memcpy(out, in.data(), in.size());
      decoded.nWritten = static_cast<int32_t>(in.size());
      break;
  }
  return decoded;
}

bool DecodeTransferInPlace(MimeTransferEncoding encoding, char* text, int32_t length, MimeDecoded& decoded) {
  // Reset first, so that a false return leaves 0 bytes and kComplete and no earlier result.
  decoded = MimeDecoded{};
  switch (encoding) {
    case MimeTransferEncoding::kIdentity:
      decoded.nWritten = length > 0 ? length : 0;
      return true;
    case MimeTransferEncoding::kBase64:
      // "QUJD" becomes "ABC" at the start of 'text' with nWritten 3; the caller must go by
      // nWritten, as the old length no longer holds.
      if (length > 0) decoded = DecodeTransfer(encoding, std::string_view(text, static_cast<size_t>(length)), text);
      return true;
    case MimeTransferEncoding::kQuotedPrintable:
      break;
  }
  return false;
}
