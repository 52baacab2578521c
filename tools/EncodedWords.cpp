#include "EncodedWords.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "Charset.h"
#include "DisplayText.h"
#include "codec/Base64.h"
#include "codec/EncodedWords.h"
#include "platform/CharsetConversion.h"

bool DecodeBase64(std::string_view text, std::string& bytes) {
  bytes.assign(Codec::Base64DecodedBound(text.size()), '\0');
  const Codec::Base64Decoded r = Codec::DecodeBase64(text, bytes.data(), Codec::kBase64MimeRules);
  bytes.resize(r.nWritten);
  // Missing padding is forgiven; a byte outside the alphabet, data after the
  // padding or more than two "=" are not.
  return r.nRead == text.size() && std::count(text.begin(), text.end(), '=') <= 2;
}

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsJapaneseShiftCharset(const std::string& charset) {
  static const char* const kNames[] = {"shift_jis", "shift-jis", "sjis", "x-sjis", "cp932",
                                       "windows-31j", "ms932", "csshiftjis", "ms_kanji"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* name) { return charset == name; });
}

// The decoded bytes of one or more joined words in UTF-8; nullopt when the
// charset is unknown.
std::optional<std::string> WordsToUtf8(const std::string& charset, const std::string& bytes) {
  if (charset.starts_with("iso-2022-jp")) return Cp932ToUtf8(Iso2022JpToCp932(bytes));
  if (IsJapaneseShiftCharset(charset)) return Cp932ToUtf8(bytes);
  if (charset == "us-ascii") return TextForDisplay(bytes);
  if (charset == "utf-8" || charset == "utf8") {
    if (IsValidUtf8(bytes)) return bytes;
  }
  // Any other charset is read as the library reads mail text in it: by the
  // WHATWG label table, else by the system's converter of that name.
  std::string utf8;
  if (Platform::AppendEncodingAsUtf8(utf8, bytes, Codec::EncodingForLabel(charset))) return utf8;
  if (Platform::AppendCharsetAsUtf8(utf8, bytes, charset)) return utf8;
  return std::nullopt;
}

}  // namespace

std::string DecodeHeaderForDisplay(std::string_view raw) {
  // Unfold and drop the line end the header line came with.
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') continue;
    text += raw[i];
  }
  std::string out;
  for (const Codec::HeaderPiece& piece : Codec::DecodeEncodedWords(text)) {
    if (!piece.bEncoded) {
      out += TextForDisplay(piece.strSource);
      continue;
    }
    std::optional<std::string> decoded = WordsToUtf8(Lower(piece.strCharset), piece.strBytes);
    out += decoded ? *decoded : TextForDisplay(piece.strSource);
  }
  return out;
}
