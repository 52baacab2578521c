// The text of a received message, whatever its structure and charset.
#pragma once

#include <string>

#include "mime/MimePart.h"
#include "platform/CharsetConversion.h"

namespace MessageContents {

struct MessageText {
  Platform::Cp932Conversion conversion;
  std::string strCharset;  // the charset of the part the text came from
  bool bFromHtml = false;
  bool bFound = false;     // false: the message holds no text part
};

// The message's text: a single-part text message's body, else the first
// text/plain part whose disposition is not "attachment" (a named one is
// text too, as readers take it; through multipart parts, and into
// a message/rfc822 message when that is the message's own type), else the
// first such text/html part as plain text. Transfer encoding, format=flowed
// and charset undone.
MessageText FindMessageText(const CMimePart& message);

}  // namespace MessageContents
