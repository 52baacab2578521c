// POSIX ProgramTextToCp932: a program's UTF-8 output converted by GLib, "?" for what CP932 lacks.
#include "platform/TextConversion.h"

#include <glib.h>

namespace Platform {

std::string ProgramTextToCp932(std::string_view text) {
  bool bAscii = true;
  for (unsigned char c : text) bAscii = bAscii && c < 0x80;
  const std::string original(text);
  if (bAscii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return original;
  // A character that CP932 lacks becomes "?" instead of failing the whole text.
  gsize written = 0;
  gchar* converted = g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), "CP932", "UTF-8", "?",
                                             nullptr, &written, nullptr);
  if (converted == nullptr) return original;
  std::string result(converted, written);
  g_free(converted);
  return result;
}

}  // namespace Platform
