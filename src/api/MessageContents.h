// What a received message holds for a reader: its text, whatever its
// structure and charset, and its attachments. The exports that give a host
// today's mail (decoded subjects, text, every file) are built on these.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/MimePart.h"
#include "platform/CharsetConversion.h"

namespace MessageContents {

// A header value (a subject, a file name) as code page 932: encoded words
// decoded and converted from their charsets; plain text holding escapes
// read as ISO-2022-JP, valid non-ASCII UTF-8 as UTF-8, anything else kept
// as it is (raw Shift_JIS).
Platform::Cp932Conversion HeaderTextAsCp932(std::string_view value);

struct MessageText {
  Platform::Cp932Conversion conversion;
  std::string strCharset;  // the charset of the part the text came from
  bool bFromHtml = false;
  bool bFound = false;     // false: the message holds no text part
};

// The message's text: a single-part text message's body, else the first
// text/plain part that is no attachment (through multipart parts, and into
// a message/rfc822 message when that is the message's own type), else the
// first such text/html part as plain text. Transfer encoding, format=flowed
// and charset undone.
MessageText FindMessageText(const CMimePart& message);

// The parts that are attachments (a disposition "attachment" or a file
// name), in the order of the message, depth first; a single-part message
// with a file name is its own attachment.
std::vector<const CMimePart*> FindAttachments(const CMimePart& message);

// An attachment's name as code page 932: filename of Content-Disposition,
// else name of Content-Type, in any of their forms; empty when it has none.
std::string AttachmentNameOf(const CMimePart& part);

// HTML as text: tags removed, block elements as line breaks (CR LF),
// script and style left out, entities decoded (a character code page 932
// lacks counts in 'out').
void AppendHtmlAsText(Platform::Cp932Conversion& out, std::string_view html);

// "name.ext" when nothing of that name is in the folder, else the first
// free "name (2).ext", "name (3).ext", ...
std::string FreePath(const std::string& folder, const std::string& name);

}  // namespace MessageContents
