// TraceLifecycle: one line per event appended to the file $TARVEX_LIFECYCLE_TRACE names, if any.
#include "platform/LifecycleTrace.h"

#include <cstdlib>
#include <string>

#include "platform/FileSystem.h"

namespace Platform {

void TraceLifecycle(const char* event) {
  const char* path = std::getenv("TARVEX_LIFECYCLE_TRACE");
  if (path == nullptr || *path == '\0') return;
  Platform::AppendToFile(path, std::string(event) + "\n");
}

}  // namespace Platform
