#include "DisplayText.h"

#include "Charset.h"

std::string Iso2022JpToCp932(std::string_view text) {
  enum class Mode { kAscii, kDouble, kKatakana } mode = Mode::kAscii;
  std::string out;
  out.reserve(text.size());
  const auto at = [&](size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = at(i);
    if (c == 0x1B) {
      unsigned char a = at(i + 1), b = at(i + 2);
      if (a == '$' && (b == 'B' || b == '@')) {
        mode = Mode::kDouble, i += 3;
        continue;
      }
      if (a == '(' && (b == 'B' || b == 'J')) {
        // JIS X 0201 Roman is written where ASCII is meant; show it as ASCII.
        mode = Mode::kAscii, i += 3;
        continue;
      }
      if (a == '(' && b == 'I') {
        mode = Mode::kKatakana, i += 3;
        continue;
      }
    }
    if (c == 0x0E) {  // SO: half-width katakana until SI
      mode = Mode::kKatakana, ++i;
      continue;
    }
    if (c == 0x0F) {
      mode = Mode::kAscii, ++i;
      continue;
    }
    unsigned char next = at(i + 1);
    if (mode == Mode::kDouble && c >= 0x21 && c <= 0x7E && next >= 0x21 && next <= 0x7E) {
      unsigned lead = ((c - 0x21) >> 1) + 0x81;
      if (lead > 0x9F) lead += 0x40;
      unsigned trail = (c & 1) ? (next <= 0x5F ? next + 0x1F : next + 0x20) : next + 0x7E;
      out += static_cast<char>(lead);
      out += static_cast<char>(trail);
      i += 2;
      continue;
    }
    if (mode == Mode::kKatakana && c >= 0x21 && c <= 0x5F) {
      out += static_cast<char>(c + 0x80);
      ++i;
      continue;
    }
    // Line breaks and other controls inside a double-byte run (a sender
    // that forgot to switch back) are shown as they are.
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

std::string TextForDisplay(std::string_view bytes) {
  if (bytes.find('\x1B') != std::string_view::npos) return Cp932ToUtf8(Iso2022JpToCp932(bytes));
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp932ToUtf8(bytes);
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
