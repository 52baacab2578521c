// Win32 AppendCharsetAsUtf8: MultiByteToWideChar with the code page a MIME label names, then UTF-8.
#include "platform/CharsetConversion.h"

#include <windows.h>

#include <climits>
#include <initializer_list>

#include "common/AsciiText.h"

namespace Platform {

namespace {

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
  return 0;
}

}  // namespace

bool AppendCharsetAsUtf8(std::string& utf8, std::string_view bytes, std::string_view charset) {
  const UINT codePage = CodePageOf(charset);
  if (codePage == 0 || bytes.size() > INT_MAX / 2) return false;
  if (bytes.empty()) return true;
  const int nIn = static_cast<int>(bytes.size());
  const int nWide = MultiByteToWideChar(codePage, 0, bytes.data(), nIn, nullptr, 0);
  if (nWide <= 0) return false;
  std::wstring wide(static_cast<size_t>(nWide), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), nIn, wide.data(), nWide);
  const int nOut = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
  if (nOut <= 0) return false;
  const size_t at = utf8.size();
  utf8.resize(at + static_cast<size_t>(nOut));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, utf8.data() + at, nOut, nullptr, nullptr);
  return true;
}

}  // namespace Platform
