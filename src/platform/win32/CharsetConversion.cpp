// Win32 AppendCharsetAsUtf8 and AppendEncodingAsUtf8: MultiByteToWideChar with the code page named, then UTF-8.
#include "platform/CharsetConversion.h"

#include <windows.h>

#include <climits>
#include <initializer_list>

#include "common/AsciiText.h"

namespace Platform {

namespace {

// One row of the label table: a code page and the labels that select it. An initializer_list does
// not own its elements, so rows are brace-initialized in place in a static array, which keeps the
// labels alive.
struct CodePageLabel {
  UINT nCodePage;
  std::initializer_list<std::string_view> labels;
};

// Named explicitly: the system's ANSI and OEM code pages differ from one
// installation to another.
UINT CodePageOf(std::string_view charset) {
  static const CodePageLabel kLabels[] = {
      {65001, {"utf-8", "utf8"}},
      {1252, {"windows-1252", "cp1252", "x-cp1252"}},
      {28591, {"iso-8859-1", "iso_8859-1", "latin1", "l1", "iso8859-1"}},
      {28605, {"iso-8859-15", "iso_8859-15", "latin-9", "latin9", "iso8859-15"}},
      {20932, {"euc-jp", "x-euc-jp", "eucjp", "cseucpkdfmtjapanese"}},
  };
  for (const CodePageLabel& entry : kLabels) {
    for (const std::string_view label : entry.labels) {
      if (Common::EqualsIgnoringAsciiCase(charset, label)) return entry.nCodePage;
    }
  }
  // Zero means no known label. Windows itself reads 0 as CP_ACP, the system's ANSI code page, so
  // it must not reach MultiByteToWideChar; AppendCodePageAsUtf8 refuses it first.
  return 0;
}

// The code page of each encoding Windows converts (the standard's GBK is
// its gb18030 decoder, its EUC-KR is code page 949). Windows has none for
// ISO-8859-10, -14 and -16: those are read as a label it does not know.
UINT CodePageOf(Codec::TextEncoding encoding) {
  using Codec::TextEncoding;
  switch (encoding) {
    case TextEncoding::kIbm866: return 866;
    case TextEncoding::kIso8859_2: return 28592;
    case TextEncoding::kIso8859_3: return 28593;
    case TextEncoding::kIso8859_4: return 28594;
    case TextEncoding::kIso8859_5: return 28595;
    case TextEncoding::kIso8859_6: return 28596;
    case TextEncoding::kIso8859_7: return 28597;
    case TextEncoding::kIso8859_8: return 28598;
    // Same character set as 28598, but the text is in logical rather than visual order.
    case TextEncoding::kIso8859_8I: return 38598;
    case TextEncoding::kIso8859_13: return 28603;
    case TextEncoding::kIso8859_15: return 28605;
    case TextEncoding::kKoi8R: return 20866;
    case TextEncoding::kKoi8U: return 21866;
    case TextEncoding::kMacintosh: return 10000;
    case TextEncoding::kWindows874: return 874;
    case TextEncoding::kWindows1250: return 1250;
    case TextEncoding::kWindows1251: return 1251;
    case TextEncoding::kWindows1252: return 1252;
    case TextEncoding::kWindows1253: return 1253;
    case TextEncoding::kWindows1254: return 1254;
    case TextEncoding::kWindows1255: return 1255;
    case TextEncoding::kWindows1256: return 1256;
    case TextEncoding::kWindows1257: return 1257;
    case TextEncoding::kWindows1258: return 1258;
    case TextEncoding::kMacCyrillic: return 10017;
    case TextEncoding::kGbk: return 54936;
    case TextEncoding::kGb18030: return 54936;
    case TextEncoding::kBig5: return 950;
    case TextEncoding::kEucJp: return 20932;
    case TextEncoding::kEucKr: return 949;
    default: return 0;
  }
}

// Converts in two steps through UTF-16, each measured by a first call without a buffer. Every
// false return comes before utf8 is resized, so a refused conversion leaves the caller's text as
// it was. For example, the byte E9 in 1252 gives nWide 1 and nOut 2, and C3 A9 is appended.
bool AppendCodePageAsUtf8(std::string& utf8, std::string_view bytes, UINT codePage) {
  // The size limit keeps the cast to int below in range. An unknown code page fails even for empty
  // input.
  if (codePage == 0 || bytes.size() > INT_MAX / 2) return false;
  // MultiByteToWideChar treats a length of 0 as an error, but nothing to convert is a success
  // here.
  if (bytes.empty()) return true;
  const int nIn = static_cast<int>(bytes.size());
  // The explicit length means no terminator is needed or counted, and zero bytes inside the text
  // are converted like others.
  const int nWide = MultiByteToWideChar(codePage, 0, bytes.data(), nIn, nullptr, 0);
  if (nWide <= 0) return false;
  std::wstring wide(static_cast<size_t>(nWide), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), nIn, wide.data(), nWide);
  // For CP_UTF8 the last two arguments have to be null, or the call fails.
  const int nOut = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
  if (nOut <= 0) return false;
  const size_t at = utf8.size();
  // The resize may move the string's buffer, so the write position is kept as an offset and data()
  // is read afterwards.
  utf8.resize(at + static_cast<size_t>(nOut));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, utf8.data() + at, nOut, nullptr, nullptr);
  return true;
}

}  // namespace

bool AppendCharsetAsUtf8(std::string& utf8, std::string_view bytes, std::string_view charset) {
  return AppendCodePageAsUtf8(utf8, bytes, CodePageOf(charset));
}

bool AppendEncodingAsUtf8(std::string& utf8, std::string_view bytes, Codec::TextEncoding encoding) {
  return AppendCodePageAsUtf8(utf8, bytes, CodePageOf(encoding));
}

}  // namespace Platform
