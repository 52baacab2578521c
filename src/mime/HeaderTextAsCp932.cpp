// Header text (a subject, a file name) as code page 932.
#include "mime/HeaderTextAsCp932.h"

#include "codec/EncodedWords.h"

namespace MessageContents {

namespace {

void AppendConverted(Platform::Cp932Conversion& out, std::string_view bytes, std::string_view charset) {
  Platform::Cp932Conversion piece = Platform::ConvertCharsetToCp932(bytes, charset);
  out.strText += piece.strText;
  out.nUnmappable += piece.nUnmappable;
  out.bKnownCharset = out.bKnownCharset && piece.bKnownCharset;
}

bool IsValidUtf8(std::string_view text, bool& bNonAscii) {
  bNonAscii = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (c < 0x80) {
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    if (len > 1) bNonAscii = true;
    i += len;
  }
  return true;
}

// Plain header text: which charset it is in is a guess from its bytes.
void AppendPlainHeaderText(Platform::Cp932Conversion& out, std::string_view bytes) {
  bool bNonAscii = false;
  if (bytes.find('\x1b') != std::string_view::npos) {
    AppendConverted(out, bytes, "iso-2022-jp");
  } else if (IsValidUtf8(bytes, bNonAscii) && bNonAscii) {
    AppendConverted(out, bytes, "utf-8");
  } else {
    out.strText += bytes;
  }
}

}  // namespace

Platform::Cp932Conversion HeaderTextAsCp932(std::string_view value) {
  std::string unfolded;
  unfolded.reserve(value.size());
  for (const char c : value) {
    if (c != '\r' && c != '\n') unfolded += c;
  }
  Platform::Cp932Conversion out;
  for (const Codec::HeaderPiece& piece : Codec::DecodeEncodedWords(unfolded)) {
    if (piece.bEncoded) {
      AppendConverted(out, piece.strBytes, piece.strCharset);
    } else {
      AppendPlainHeaderText(out, piece.strBytes);
    }
  }
  return out;
}

}  // namespace MessageContents
