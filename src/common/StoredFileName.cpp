#include "common/StoredFileName.h"

#include <array>

#include "common/AsciiText.h"
#include "common/Cp932.h"

namespace Common {
namespace {

// An extension longer than this is part of the name, not a type, and is
// shortened with it.
constexpr size_t kMaxKeptExtensionBytes = 32;

bool IsReservedDeviceName(std::string_view name) {
  // Windows ignores what follows the first "." and blanks before it.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : kPlain) {
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    const std::string_view stem = base.substr(0, 3);
    return EqualsIgnoringAsciiCase(stem, "COM") || EqualsIgnoringAsciiCase(stem, "LPT");
  }
  return false;
}

bool IsWindowsRefused(unsigned char c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

}  // namespace

std::string MakeStoredFileName(std::string_view name, FileNameRules rules, size_t maxBytes) {
  name = name.substr(Cp932AfterLastOf(name, "\\/:"));

  std::string out;
  out.reserve(name.size() + 1);
  bool bLeading = true;
  for (size_t pos = 0; pos < name.size();) {
    const size_t length = Cp932CharLength(name, pos);
    const std::string_view ch = name.substr(pos, length);
    pos += length;
    const bool bBlank = ch == " " || ch == "\t" || ch == "\x81\x40";
    if (bLeading && bBlank) {
      out += '_';
      continue;
    }
    bLeading = false;
    if (length == 1) {
      const unsigned char c = static_cast<unsigned char>(ch[0]);
      if (c < 0x20 || c == 0x7F || (rules == FileNameRules::kWindows && IsWindowsRefused(c))) {
        out += '_';
        continue;
      }
    }
    out += ch;
  }
  if (out.empty() || out == "." || out == "..") return {};
  if (rules == FileNameRules::kWindows && IsReservedDeviceName(out)) out.insert(0, 1, '_');

  if (out.size() > maxBytes) {
    const std::string_view whole(out);
    const size_t afterDot = Cp932AfterLastOf(whole, ".");
    std::string_view extension;
    if (afterDot > 1 && whole.size() - (afterDot - 1) <= kMaxKeptExtensionBytes &&
        whole.size() - (afterDot - 1) < maxBytes) {
      extension = whole.substr(afterDot - 1);
    }
    const std::string_view stem = whole.substr(0, whole.size() - extension.size());
    size_t kept = Cp932PrefixLength(stem, maxBytes - extension.size());
    if (kept == 0) {
      // No piece of the name fits before the extension: a bare extension
      // would read as another kind of name, so the name goes without it.
      extension = {};
      kept = Cp932PrefixLength(stem, maxBytes);
    }
    std::string shortened(stem.substr(0, kept));
    shortened += extension;
    out = std::move(shortened);
    if (out.empty() || out == "." || out == "..") return {};
  }
  return out;
}

}  // namespace Common
