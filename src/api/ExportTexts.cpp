/*
 * Copies host text into library-owned strings and turns a failed allocation into null.
 */
#include "api/ExportTexts.h"

#include "platform/HostString.h"

std::string ArgumentText(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

char* EmptyHostString() noexcept {
  try {
    return Platform::AllocHostString({});
  } catch (...) {
    return nullptr;
  }
}
