// Every transfer coder, the encoded-word coder and the field coders, both
// directions, each into a buffer of exactly the length bound it reports
// (and into smaller rooms): no byte is written past the room, no count
// exceeds the bound, and decoding what was encoded gives the input back
// where the coder promises it (identity, base64, quoted-printable, B and Q
// words). Encoded lines and words keep their length limits.
#include <vector>

#include "FuzzSupport.h"
#include "api/Globals.h"
#include "mime/FieldCoderRegistry.h"
#include "mime/MimeBase64Coder.h"
#include "mime/MimeCodingEnvironment.h"
#include "mime/MimeEncodedWordCoder.h"
#include "mime/MimeFieldCoder.h"
#include "mime/MimeQuotedPrintableCoder.h"

namespace {

enum Kind { kIdentity, kQpText, kQpStrict, kBase64Lines, kBase64Flat, kWordB, kWordQ, kField, kKinds };

std::unique_ptr<CMimeCoder> MakeCoder(int kind, const std::string& charset, const std::string& fieldName) {
  switch (kind) {
    case kIdentity: return std::make_unique<CMimeCoder>();
    case kQpText: return std::make_unique<CMimeQuotedPrintableCoder>(false);
    case kQpStrict: return std::make_unique<CMimeQuotedPrintableCoder>(true);
    case kBase64Lines: return std::make_unique<CMimeBase64Coder>(true);
    case kBase64Flat: return std::make_unique<CMimeBase64Coder>(false);
    case kWordB: return std::make_unique<CMimeEncodedWordCoder>(charset, 'B');
    case kWordQ: return std::make_unique<CMimeEncodedWordCoder>(charset, 'Q');
    default: {
      std::unique_ptr<CMimeFieldCoder> coder = CreateFieldCoder(fieldName);
      coder->m_strCharset = charset;
      return coder;
    }
  }
}

std::string Run(CMimeCoder& coder, const std::string& input, bool encode) {
  coder.SetInput(input, encode);
  const int32_t bound = encode ? coder.GetEncodedLength() : coder.GetDecodedLength();
  FUZZ_CHECK(bound >= 0);
  auto out = ExactBuffer(bound);
  const int32_t n = encode ? coder.Encode(out.get(), bound) : coder.Decode(out.get(), bound);
  FUZZ_CHECK(n >= 0 && n <= bound);
  // A short room truncates; it never writes past its end.
  if (bound > 0) {
    const int32_t room = bound - 1 - static_cast<int32_t>(input.size() % static_cast<size_t>(bound));
    if (room >= 0) {
      auto small = ExactBuffer(room);
      const int32_t m = encode ? coder.Encode(small.get(), room) : coder.Decode(small.get(), room);
      FUZZ_CHECK(m >= 0 && m <= room);
    }
  }
  return std::string(out.get(), static_cast<size_t>(n));
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    const size_t at = text.find(separator, pos);
    parts.push_back(text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) return parts;
    pos = at + separator.size();
  }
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)&g_mimeEnvironment;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  CFuzzInput in(data, size);
  const int kind = in.Byte() % kKinds;
  static const char* const kFields[] = {"Subject", "To", "Content-Type", "X-Mailer"};
  const std::string fieldName = kFields[in.Byte() % 4];
  const std::string charset = CharsetFrom(in.Text(40));
  const std::string input = in.Rest();

  std::unique_ptr<CMimeCoder> coder = MakeCoder(kind, charset, fieldName);
  const std::string encoded = Run(*coder, input, true);
  (void)Run(*coder, input, false);  // the input read as encoded text
  const std::string decoded = Run(*coder, encoded, false);

  switch (kind) {
    case kIdentity:
    case kBase64Lines:
    case kBase64Flat:
    case kQpText:
    case kQpStrict:
    case kWordB:
    case kWordQ:
      FUZZ_CHECK(decoded == input);
      break;
    default:
      break;
  }

  if (kind == kQpText || kind == kQpStrict) {
    // At most 75 characters before the "=" of a soft break; in text mode
    // any CR or LF of the input ends a line.
    std::string lines = encoded;
    for (char& c : lines) {
      if (c == '\r') c = '\n';
    }
    for (std::string_view line : Split(lines, "\n")) {
      if (line.size() > 76) std::fprintf(stderr, "line of %zu: %.*s\n", line.size(), (int)line.size(), line.data());
      FUZZ_CHECK(line.size() <= 76);
    }
  }
  if (kind == kBase64Lines) {
    for (std::string_view line : Split(encoded, "\r\n")) FUZZ_CHECK(line.size() <= 76);
  }
  if ((kind == kWordB || kind == kWordQ) && !input.empty()) {
    // Words of at most 75 characters, joined by single blanks.
    for (std::string_view word : Split(encoded, " ")) {
      FUZZ_CHECK(word.size() <= 75);
      FUZZ_CHECK(word.substr(0, 2) == "=?" && word.substr(word.size() - 2) == "?=");
    }
  }
  return 0;
}
