// POSIX AppendCharsetAsUtf8 and AppendEncodingAsUtf8: iconv to UTF-8, one U+FFFD for each byte it cannot read.
#include "platform/CharsetConversion.h"

#include <iconv.h>

#include <cerrno>

namespace Platform {

namespace {

// The iconv name of each encoding the system converts (glibc's names; the
// standard's GBK is its gb18030 decoder, its Big5 holds HKSCS, its EUC-KR is
// code page 949, its KOI8-U holds the Belarusian letters of KOI8-RU).
const char* IconvName(Codec::TextEncoding encoding) {
  using Codec::TextEncoding;
  switch (encoding) {
    case TextEncoding::kIbm866: return "IBM866";
    case TextEncoding::kIso8859_2: return "ISO-8859-2";
    case TextEncoding::kIso8859_3: return "ISO-8859-3";
    case TextEncoding::kIso8859_4: return "ISO-8859-4";
    case TextEncoding::kIso8859_5: return "ISO-8859-5";
    case TextEncoding::kIso8859_6: return "ISO-8859-6";
    case TextEncoding::kIso8859_7: return "ISO-8859-7";
    case TextEncoding::kIso8859_8: return "ISO-8859-8";
    // Shares the name of kIso8859_8: the two differ in the direction of the text, not in what the
    // bytes mean.
    case TextEncoding::kIso8859_8I: return "ISO-8859-8";
    case TextEncoding::kIso8859_10: return "ISO-8859-10";
    case TextEncoding::kIso8859_13: return "ISO-8859-13";
    case TextEncoding::kIso8859_14: return "ISO-8859-14";
    case TextEncoding::kIso8859_15: return "ISO-8859-15";
    case TextEncoding::kIso8859_16: return "ISO-8859-16";
    case TextEncoding::kKoi8R: return "KOI8-R";
    case TextEncoding::kKoi8U: return "KOI8-RU";
    case TextEncoding::kMacintosh: return "MACINTOSH";
    case TextEncoding::kWindows874: return "CP874";
    case TextEncoding::kWindows1250: return "CP1250";
    case TextEncoding::kWindows1251: return "CP1251";
    case TextEncoding::kWindows1252: return "CP1252";
    case TextEncoding::kWindows1253: return "CP1253";
    case TextEncoding::kWindows1254: return "CP1254";
    case TextEncoding::kWindows1255: return "CP1255";
    case TextEncoding::kWindows1256: return "CP1256";
    case TextEncoding::kWindows1257: return "CP1257";
    case TextEncoding::kWindows1258: return "CP1258";
    case TextEncoding::kMacCyrillic: return "MAC-UK";
    case TextEncoding::kGbk: return "GB18030";
    case TextEncoding::kGb18030: return "GB18030";
    case TextEncoding::kBig5: return "BIG5-HKSCS";
    case TextEncoding::kEucJp: return "EUC-JP";
    case TextEncoding::kEucKr: return "CP949";
    // An encoding without a name here makes AppendEncodingAsUtf8 return false and leave the
    // caller's text as it was.
    default: return nullptr;
  }
}

// Converts into a buffer of its own and appends it to utf8 at the end, so a false return (iconv
// does not know the name) leaves utf8 unchanged. Bytes that cannot be read do not make it fail.
bool AppendIconvAsUtf8(std::string& utf8, std::string_view bytes, const char* name) {
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out;
  // A first guess that grows on demand: 10 bytes get 36. The 16 keeps the size above zero, so that
  // doubling it always gains room.
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  while (inLeft > 0) {
    // Worked out again on each pass, because a resize may move the buffer.
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    // iconv moves its pointers and counts even when it stops with an error, so what it converted
    // before the stop is counted here first.
    used = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // An invalid or cut sequence: one byte of it stands for U+FFFD.
      if (out.size() - used < 3) out.resize(out.size() * 2);
      // Three bytes replace three, so the buffer keeps its size. Only one input byte is skipped
      // and reading resumes at the next: in UTF-8 input, 41 FF 42 becomes "A", U+FFFD, "B". A
      // character cut off at the end gives one U+FFFD for each byte left.
      out.replace(used, 3, "\xEF\xBF\xBD");
      used += 3;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(used);
  utf8 += out;
  return true;
}

}  // namespace

bool AppendCharsetAsUtf8(std::string& utf8, std::string_view bytes, std::string_view charset) {
  // The copy supplies the closing NUL that iconv_open needs and a string_view need not have.
  return AppendIconvAsUtf8(utf8, bytes, std::string(charset).c_str());
}

bool AppendEncodingAsUtf8(std::string& utf8, std::string_view bytes, Codec::TextEncoding encoding) {
  const char* name = IconvName(encoding);
  return name != nullptr && AppendIconvAsUtf8(utf8, bytes, name);
}

}  // namespace Platform
