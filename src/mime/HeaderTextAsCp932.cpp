// Header text (a subject, a file name) as code page 932.
#include "mime/HeaderTextAsCp932.h"

#include "codec/ByteForms.h"
#include "codec/EncodedWords.h"

namespace MessageContents {

namespace {

void AppendConverted(Platform::Cp932Conversion& out, std::string_view bytes, std::string_view charset) {
  Platform::Cp932Conversion piece = Platform::ConvertCharsetToCp932(bytes, charset);
  out.strText += piece.strText;
  out.nUnmappable += piece.nUnmappable;
  out.bKnownCharset = out.bKnownCharset && piece.bKnownCharset;
}

// Plain header text: which charset it is in is a guess from its bytes.
void AppendPlainHeaderText(Platform::Cp932Conversion& out, std::string_view bytes) {
  if (bytes.find('\x1b') != std::string_view::npos) {
    AppendConverted(out, bytes, "iso-2022-jp");
  } else if (Codec::HasEightBitBytes(bytes) && Codec::IsValidUtf8(bytes)) {
    AppendConverted(out, bytes, "utf-8");
  } else {
    // Raw Shift_JIS; a byte that starts no character of it (nor of UTF-8)
    // is "〓", never a character of the user-defined area.
    out.nUnmappable += Codec::AppendAssignedCp932(out.strText, bytes);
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
