// Header texts for display: RFC 2047 encoded words ("=?charset?B?...?=",
// "=?charset?Q?...?=") in ISO-2022-JP, UTF-8, Shift_JIS/CP932 or any other
// charset iconv knows, decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>

// A subject exactly as RecvPopSubject gives it (raw, possibly folded and
// ending in CR LF). Text outside encoded words is shown by TextForDisplay;
// blanks between two encoded words are dropped; adjacent words in one
// charset are joined before conversion, so a character split between two
// words comes out whole. An encoded word that cannot be decoded stays as it is.
std::string DecodeHeaderForDisplay(std::string_view raw);

// Standard base64 (RFC 4648), ignoring line breaks; false on any other byte
// outside the alphabet or on misplaced padding.
bool DecodeBase64(std::string_view text, std::string& bytes);
