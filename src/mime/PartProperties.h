// What a reader asks of one part of a received message: its media type, its
// parameters in any of their forms, whether it is an attachment.
#pragma once

#include <string>
#include <string_view>

#include "codec/Rfc2231.h"
#include "mime/MimePart.h"

namespace MessageContents {

// ASCII letters in lower case, every other byte as it is.
std::string Lower(std::string_view text);

// The field's value as read, or null when the part has no such field.
const std::string* FieldValue(const CMimePart& part, std::string_view name);

// "type/subtype" in lower case; text/plain when the field is absent.
std::string MediaTypeOf(const CMimePart& part);

// Parameter 'name' of the field: its RFC 2231 forms (continued, with a
// charset) or its plain value. False when the field or parameter is absent.
bool FindParameter(const CMimePart& part, std::string_view field, std::string_view name, Codec::Rfc2231Value& found);

// The parameter's bytes, still in their charset; empty when it is absent.
std::string ParameterText(const CMimePart& part, std::string_view field, std::string_view name);

// A disposition "attachment", or a file name in either field.
bool IsAttachment(const CMimePart& part);
// A disposition "attachment" only.
bool IsMarkedAttachment(const CMimePart& part);

}  // namespace MessageContents
