// The texts the exports take from the host and give back to it, and (in
// StatusLines.h) the lines they report.
#pragma once

#include <string>

#include "api/StatusLines.h"

// A text argument from the host; a null pointer is an empty text.
std::string ArgumentText(const char* text);

// An empty host string for a failed call, or null when even that cannot be
// allocated (the exports must not throw to the host).
char* EmptyHostString() noexcept;
