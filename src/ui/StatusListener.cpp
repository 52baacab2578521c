// The host's status listener and its context, and NotifyStatusListener that calls it with each line.
#include "ui/StatusListener.h"

namespace {
StatusListenerFn g_statusListener = nullptr;
void* g_statusListenerContext = nullptr;
}  // namespace

void SetStatusListenerCallback(StatusListenerFn listener, void* context) {
  g_statusListener = listener;
  g_statusListenerContext = listener ? context : nullptr;
}

void NotifyStatusListener(const std::string& line) {
  if (g_statusListener != nullptr) g_statusListener(line.c_str(), g_statusListenerContext);
}
