// Host arguments read as texts, and texts handed back as host strings.
#include "api/ExportTexts.h"

#include "platform/HostString.h"

std::string ArgumentText(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

std::string_view SecretArgument(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

char* EmptyHostString() noexcept {
  try {
    return Platform::AllocHostString({});
  } catch (...) {
    return nullptr;
  }
}
