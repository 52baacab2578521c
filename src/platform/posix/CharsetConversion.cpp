// POSIX AppendCharsetAsUtf8: iconv to UTF-8, one U+FFFD for each byte it cannot read.
#include "platform/CharsetConversion.h"

#include <iconv.h>

#include <cerrno>

namespace Platform {

bool AppendCharsetAsUtf8(std::string& utf8, std::string_view bytes, std::string_view charset) {
  const std::string label(charset);
  iconv_t cd = iconv_open("UTF-8", label.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out;
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // An invalid or cut sequence: one byte of it stands for U+FFFD.
      if (out.size() - used < 3) out.resize(out.size() * 2);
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

}  // namespace Platform
