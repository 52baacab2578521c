// The one rule that turns a name from a message (a subject, an attachment
// name; already decoded) into the name of a file stored in a folder of the
// library. The sender chooses these names, so the rule keeps every stored
// file directly inside its folder and keeps names the file system would
// refuse, or that would mislead on a listing or a terminal, from being used
// as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Common {

enum class FileNameRules {
  kPosix,
  // Also refuses <>:"|?* and the device names (CON, PRN, AUX, NUL, COM1-9,
  // LPT1-9, with or without an extension).
  kWindows,
};

// The longest name most file systems take, in bytes.
inline constexpr size_t kMaxStoredNameBytes = 255;

// In order, character by character in code page 932 (a trail byte is never
// taken for "\" or "|"):
// 1. only what follows the last "\", "/" or ":" is kept;
// 2. control characters (0x00-0x1F, 0x7F) and every blank (" ", TAB or the
//    double-byte space) before the first other character become "_"; with
//    kWindows so do <>:"|?*, and a device name gets a leading "_";
// 3. a name longer than 'maxBytes' is shortened at a character boundary,
//    keeping its extension (the last "." and what follows, when that is
//    short and some of the name still fits before it; otherwise the name
//    goes without it).
// Empty when nothing usable is left: an empty name, ".", "..", or a
// 'maxBytes' too small to hold anything.
std::string MakeStoredFileName(std::string_view name, FileNameRules rules, size_t maxBytes = kMaxStoredNameBytes);

}  // namespace Common
