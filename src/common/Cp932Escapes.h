// Characters code page 932 lacks, carried inside the library's code page 932
// texts. A Unicode host (the UTF-16 entry points on Windows) gives and takes
// paths and texts in any script, while every layer in between handles code
// page 932 bytes: such a character travels as one escape, a run of three
// double-byte characters whose lead bytes (0x85, then 0x86 twice) code page
// 932 leaves unassigned and whose trail bytes are all 0x80 or more, so no
// byte of an escape reads as "\", "/", ":" or any other ASCII character, and
// every search that steps over double-byte characters steps over it whole.
// Where the text leaves for a code page 932 reader (the activity log, the
// narrow listener and results) each escape becomes the geta mark "〓"; the
// wide forms turn it back into its character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Common {

inline constexpr size_t kCp932EscapeBytes = 6;

// Appends the escape of 'codePoint' (U+0000-U+10FFFF), or writes it to
// 'out' (kCp932EscapeBytes bytes).
void AppendCp932Escape(std::string& out, uint32_t codePoint);
void WriteCp932Escape(char* out, uint32_t codePoint);
// The code point of the escape that starts at 'pos', or false when none
// starts there.
bool ReadCp932Escape(std::string_view text, size_t pos, uint32_t& codePoint);
// Whether 'text' holds an escape (a quick test first: most texts hold no
// byte 0x85 at all).
bool HasCp932Escapes(std::string_view text);
// 'text' with every escape, found on character boundaries, as "〓".
std::string Cp932EscapesAsGetaMarks(std::string_view text);

}  // namespace Common
