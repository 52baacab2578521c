#include "ui/WindowBackend.h"

// Until the on-screen module is available every window is headless.
std::unique_ptr<IWindowBackend> CreateWindowBackend() { return CreateHeadlessBackend(); }
