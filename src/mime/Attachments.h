// The files a received message carries, and the names they are stored under.
#pragma once

#include <string>
#include <vector>

#include "mime/MimePart.h"

namespace MessageContents {

// The parts that are attachments (a disposition "attachment" or a file
// name), in the order of the message, depth first; a single-part message
// with a file name is its own attachment.
std::vector<const CMimePart*> FindAttachments(const CMimePart& message);

// An attachment's name as code page 932: filename of Content-Disposition,
// else name of Content-Type, in any of their forms; empty when it has none.
std::string AttachmentNameOf(const CMimePart& part);

}  // namespace MessageContents
