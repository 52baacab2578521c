// Transfer forms of a part's content: choosing an encoding, line ends and
// the line limit, quoted-printable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 1 (7bit), 2 (8bit), 3 (quoted-printable) or 4 (base64) for the bytes.
int32_t ChooseEncoding(const char* bytes, size_t count);
// Writes the text with CR LF line ends (CR LF, a lone LF and a lone CR all
// end a line) and its lines as they are, but when a line is longer than
// 'limit' bytes: the text is then written as format=flowed; delsp=yes, the
// long lines cut between characters (ISO-2022-JP escapes and pairs kept
// whole, each piece back in ASCII) into soft-broken pieces, and true is
// returned (the part must declare it).
bool WrapLines(std::string& out, std::string_view in, size_t limit);
// Quoted-printable with soft line breaks, lines of at most 76 bytes.
void EncodeQuotedPrintable(std::string& out, std::string_view in);
