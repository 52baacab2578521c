// A header field's value read from the header as it was written.
#pragma once

#include <string>
#include <string_view>

// The value of the first field named 'name' in 'header' (its lines from the
// first field on, up to the empty line that ends it): the name matched
// ignoring ASCII case, only at the start of a line; exactly one SP or HTAB
// after the colon skipped when there is one, nothing else; continuation
// lines joined, their line breaks gone and their blanks kept. Empty when
// there is no such field or its line has no end. A line without a colon
// that does not begin with a blank ends the header, as the parser reads it.
std::string MimeFieldValueAsWritten(std::string_view header, std::string_view name);

// The value without the blanks (SP, HTAB) in front of it: a stored name or
// a decoded text does not begin with the sender's spacing.
std::string_view MimeTrimLeadingBlanks(std::string_view value);
