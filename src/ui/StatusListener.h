// The host's status listener: told every line added to the status list.
#pragma once

#include <string>

using StatusListenerFn = void (*)(const char* line, void* context);

void SetStatusListenerCallback(StatusListenerFn listener, void* context);
void NotifyStatusListener(const std::string& line);
