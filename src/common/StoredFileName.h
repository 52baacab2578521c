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

// The longest path, terminator included, that every Windows program can
// open (MAX_PATH; more takes the long-path forms or an opt-in that hosts
// and their users' tools lack), counted in UTF-16 units. Each code page 932
// character, single- or double-byte, is one unit.
inline constexpr size_t kMaxWindowsPathUnits = 260;

// In order, character by character in code page 932 (a trail byte is never
// taken for "\" or "|"):
// 1. only what follows the last "\", "/" or ":" is kept;
// 2. control characters (0x00-0x1F, 0x7F) and every blank (" ", TAB or the
//    double-byte space) before the first other character become "_"; with
//    kWindows so do <>:"|?*, and a device name gets a leading "_";
// 3. a name longer than 'maxBytes' is shortened at a character boundary,
//    keeping its extension (the last "." and what follows, when that is
//    short and some of the name still fits before it; otherwise the name
//    goes without it). With kWindows and a 'folder' the name is also kept
//    short enough that the folder's path, a separator and the name fit in
//    kMaxWindowsPathUnits, so that the path handed back opens in any
//    program. A 'maxBytes' below kMaxStoredNameBytes keeps room for
//    single-byte text the caller adds after the name (".eml", " (2)"), and
//    the same room is kept in the path. A folder that leaves no room at all
//    does not shorten the name: storing it then fails as a write, rather
//    than reading as a message without a name.
// Empty when nothing usable is left: an empty name, ".", "..", or a
// 'maxBytes' too small to hold anything.
std::string MakeStoredFileName(std::string_view name, FileNameRules rules, size_t maxBytes = kMaxStoredNameBytes,
                               std::string_view folder = {});

}  // namespace Common
