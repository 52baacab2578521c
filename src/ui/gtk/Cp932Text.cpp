// Cp932ToUtf8: GLib's iconv up to the first NUL, U+FFFD for each byte it cannot read.
#include "ui/gtk/Cp932Text.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

namespace TarvexGtk {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string Cp932ToUtf8(const char* pszText, size_t nLength) {
  if (pszText == nullptr) return {};
  const void* nul = std::memchr(pszText, '\0', nLength);
  if (nul != nullptr) nLength = static_cast<size_t>(static_cast<const char*>(nul) - pszText);

  std::string out;
  GIConv converter = g_iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<GIConv>(-1)) {
    // No converter at all: keep the ASCII, mark everything else.
    for (size_t i = 0; i < nLength; ++i) {
      const unsigned char c = static_cast<unsigned char>(pszText[i]);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        out += kReplacement;
      }
    }
    return out;
  }

  gchar* in = const_cast<gchar*>(pszText);
  gsize inLeft = nLength;
  char buffer[256];
  // Each g_iconv call moves in and lowers inLeft by what it consumed, so the next round resumes
  // there.
  while (inLeft > 0) {
    gchar* outPtr = buffer;
    gsize outLeft = sizeof buffer;
    const gsize result = g_iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    // Appended before the result is looked at, because a call that fails has already written the
    // characters before the failure.
    out.append(buffer, sizeof buffer - outLeft);
    if (result != static_cast<gsize>(-1)) continue;
    // A full buffer is no error in the text; the next round starts with it empty.
    if (errno == E2BIG) continue;
    // An invalid byte, or a lead byte with nothing after it.
    out += kReplacement;
    // Skips just one byte, so the byte after a bad lead byte is tried again as the start of a
    // character.
    ++in;
    --inLeft;
  }
  g_iconv_close(converter);
  return out;
}

}  // namespace TarvexGtk
