// Transfer forms of a part's content: choosing an encoding, wrapping lines,
// quoted-printable, dot-stuffing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 1 (7bit), 2 (8bit), 3 (quoted-printable) or 4 (base64) for the bytes.
int32_t ChooseEncoding(const char* bytes, size_t count);
// Wraps every line (lines end at CR; an LF right after it belongs to the
// end) to at most 'limit' bytes, preferring to cut after a break character
// (" -;.,?!"). Text with ISO-2022-JP escape sequences is cut only between
// characters: break characters count only in single-byte mode, and a line
// cut in double-byte mode is closed with ESC ( J and the next one reopens
// double-byte mode.
void WrapLines(std::string& out, std::string_view in, size_t limit);
// Quoted-printable with soft line breaks, lines of at most 76 bytes.
void EncodeQuotedPrintable(std::string& out, std::string_view in);
// Doubles the dot at the start of every line, so that no line of the text
// can end the mail data early.
void DotStuff(std::string& out, std::string_view in);
