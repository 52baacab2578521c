// A record of the global objects' construction and destruction, for
// checking their order: when $TARVEX_LIFECYCLE_TRACE names a file, every
// event is appended to it as one line.
#pragma once

namespace Platform {
void TraceLifecycle(const char* event);
}  // namespace Platform
