// Body decoding by transfer encoding, and header values with encoded words:
// each decoding into a buffer of exactly the bound it reports writes nothing
// past it and counts no more; decoding in place gives what the copy gives;
// and what the codec core encodes (base64, quoted-printable, B and Q words)
// reads back as the input.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "codec/Base64.h"
#include "codec/EncodedWords.h"
#include "codec/QuotedPrintable.h"
#include "mime/MimeHeaderField.h"
#include "mime/TransferDecoding.h"

namespace {

enum Kind { kIdentity, kQuotedPrintable, kBase64, kWordB, kWordQ, kKinds };

MimeTransferEncoding EncodingOf(int kind) {
  switch (kind) {
    case kQuotedPrintable: return MimeTransferEncoding::kQuotedPrintable;
    case kBase64: return MimeTransferEncoding::kBase64;
    default: return MimeTransferEncoding::kIdentity;
  }
}

std::string Decode(MimeTransferEncoding encoding, const std::string& input) {
  const int32_t bound = DecodedLengthBound(encoding, static_cast<int32_t>(input.size()));
  FUZZ_CHECK(bound >= 0);
  auto out = ExactBuffer(bound);
  const MimeDecoded decoded = DecodeTransfer(encoding, input, out.get());
  FUZZ_CHECK(decoded.nWritten >= 0 && decoded.nWritten <= bound);
  const std::string copied(out.get(), static_cast<size_t>(decoded.nWritten));
  std::string text = input;
  MimeDecoded inPlace;
  if (DecodeTransferInPlace(encoding, text.data(), static_cast<int32_t>(text.size()), inPlace)) {
    FUZZ_CHECK(inPlace.end == decoded.end);
    FUZZ_CHECK(std::string_view(text.data(), static_cast<size_t>(inPlace.nWritten)) == copied);
  } else {
    FUZZ_CHECK(text == input);
  }
  return copied;
}

// A header field whose value is 'value' (which holds no line break), read
// as the parser reads it.
CMimeHeaderField LoadField(const std::string& value) {
  const std::string text = "Subject: " + value + "\r\n";
  CMimeHeaderField field;
  FUZZ_CHECK(field.Load(text.data(), static_cast<int32_t>(text.size())) == static_cast<int32_t>(text.size()));
  FUZZ_CHECK(field.m_strValue.size() <= value.size());
  return field;
}

// A charset name a word can carry: letters, digits and "-", 1 to 40 bytes.
std::string CharsetFrom(const std::string& raw) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
  std::string name;
  for (unsigned char c : raw) name += kAlphabet[c % (sizeof kAlphabet - 1)];
  if (name.empty()) name = "ISO-2022-JP";
  return name.substr(0, 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  CFuzzInput in(data, size);
  const int kind = in.Byte() % kKinds;
  const std::string charset = CharsetFrom(in.Text(40));
  const std::string input = in.Rest();

  // The input read as encoded text, whatever it holds.
  (void)Decode(EncodingOf(kind), input);

  switch (kind) {
    case kIdentity:
      FUZZ_CHECK(Decode(MimeTransferEncoding::kIdentity, input) == input);
      break;
    case kQuotedPrintable: {
      std::string encoded;
      Codec::AppendQuotedPrintable(encoded, input);
      FUZZ_CHECK(Decode(MimeTransferEncoding::kQuotedPrintable, encoded) == input);
      break;
    }
    case kBase64: {
      std::string encoded;
      Codec::AppendBase64(encoded, input, 76, true);
      FUZZ_CHECK(Decode(MimeTransferEncoding::kBase64, encoded) == input);
      break;
    }
    default: {
      (void)LoadField(std::string(input.substr(0, input.find_first_of("\r\n"))));
      if (input.empty()) break;
      std::string words;
      Codec::AppendEncodedWords(words, input, charset, kind == kWordB ? 'B' : 'Q');
      const CMimeHeaderField field = LoadField(words);
      FUZZ_CHECK(field.m_strValue == input);
      FUZZ_CHECK(field.m_strCharset == charset);
      break;
    }
  }
  return 0;
}
