#include "DisplayText.h"

#include "Charset.h"
#include "codec/Iso2022Jp.h"
#include "common/ServerAddress.h"

std::string Iso2022JpToCp932(std::string_view text) {
  // For display nothing is lost: SO starts half-width katakana, and bytes
  // that are no character (line breaks inside a double-byte run, from a
  // sender that forgot to switch back) are shown as they are.
  Codec::Iso2022JpReading reading;
  reading.bShiftOutIsKatakana = true;
  reading.bDamageEndsText = false;
  std::string out;
  Codec::AppendIso2022JpAsSjis(out, text, reading);
  return out;
}

std::string TextForDisplay(std::string_view bytes) {
  if (bytes.find('\x1B') != std::string_view::npos) return Cp932ToUtf8(Iso2022JpToCp932(bytes));
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp932ToUtf8(bytes);
}

std::string AddressForDisplay(std::string_view bytes) {
  return TextForDisplay(Common::ServerAddressForDisplay(bytes));
}

std::string MailTextForDisplay(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  if (text == "." || text == ".\n") {
    text.clear();
  } else if (text.ends_with("\n.\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with("\n.")) {
    text.resize(text.size() - 1);
  }
  return TextForDisplay(text);
}

std::string PathForDisplay(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    out += TextForDisplay(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}
