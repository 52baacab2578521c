// The texts the exports take from the host and give back to it, and (in
// StatusLines.h) the lines they report.
#pragma once

#include <string>
#include <string_view>

#include "api/StatusLines.h"

// A text argument from the host; a null pointer is an empty text.
std::string ArgumentText(const char* text);
// A secret argument (a password) as the host's own bytes, never copied: a
// null pointer is an empty text. Whoever keeps it keeps it in a CSecret.
std::string_view SecretArgument(const char* text);

// An empty host string for a failed call, or null when even that cannot be
// allocated (the exports must not throw to the host).
char* EmptyHostString() noexcept;
