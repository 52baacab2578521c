// MakeStoredFileName: a message's name made safe to store, reserved names avoided, shortened by characters.
#include "common/StoredFileName.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += Cp932CharLength(text, pos)) ++count;
  return count;
}

// The length of the longest prefix of whole characters within both limits.
size_t FittingPrefix(std::string_view text, size_t maxBytes, size_t maxChars) {
  size_t pos = 0;
  for (size_t chars = 0; pos < text.size() && chars < maxChars; ++chars) {
    const size_t length = Cp932CharLength(text, pos);
    if (pos + length > maxBytes) break;
    pos += length;
  }
  return pos;
}

// Characters left for a name in 'folder' within the Windows path limit,
// after what the caller adds; no limit when nothing would fit.
size_t RoomInWindowsPath(std::string_view folder, size_t added) {
  if (folder.empty()) return SIZE_MAX;
  const bool bSeparator = Cp932AfterLastOf(folder, "\\/") == folder.size();
  const size_t used = CharacterCount(folder) + (bSeparator ? 0 : 1) + added + 1;
  return used < kMaxWindowsPathUnits ? kMaxWindowsPathUnits - used : SIZE_MAX;
}

// 'name' within both limits, keeping a short extension while some of the
// name still fits before it.
std::string Shorten(const std::string& name, size_t maxBytes, size_t maxChars) {
  if (name.size() <= maxBytes && CharacterCount(name) <= maxChars) return name;
  const std::string_view whole(name);
  const size_t afterDot = Cp932AfterLastOf(whole, ".");
  std::string_view extension;
  if (afterDot > 1 && whole.size() - (afterDot - 1) <= kMaxKeptExtensionBytes) {
    extension = whole.substr(afterDot - 1);
    if (extension.size() >= maxBytes || CharacterCount(extension) >= maxChars) extension = {};
  }
  const std::string_view stem = whole.substr(0, whole.size() - extension.size());
  size_t kept = 0;
  if (!extension.empty()) kept = FittingPrefix(stem, maxBytes - extension.size(), maxChars - CharacterCount(extension));
  if (kept == 0) {
    // No piece of the name fits before the extension: a bare extension
    // would read as another kind of name, so the name goes without it.
    extension = {};
    kept = FittingPrefix(stem, maxBytes, maxChars);
  }
  std::string shortened(stem.substr(0, kept));
  shortened += extension;
  return shortened;
}

}  // namespace

std::string MakeStoredFileName(std::string_view name, FileNameRules rules, size_t maxBytes, std::string_view folder) {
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
  const bool bWindows = rules == FileNameRules::kWindows;
  if (bWindows && IsReservedDeviceName(out)) out.insert(0, 1, '_');

  const size_t maxChars =
      bWindows ? RoomInWindowsPath(folder, kMaxStoredNameBytes - std::min(maxBytes, kMaxStoredNameBytes)) : SIZE_MAX;
  out = Shorten(out, maxBytes, maxChars);
  // A shortened name can end up a device name ("COM1xyz.txt" as
  // "COM1.txt").
  if (bWindows && IsReservedDeviceName(out)) out = Shorten("_" + out, maxBytes, maxChars);
  if (out.empty() || out == "." || out == "..") return {};
  return out;
}

}  // namespace Common
