// The backends the progress window can be drawn by, and the choice between
// them.
#pragma once

#include <memory>

#include "platform/WindowBackend.h"

// A backend that draws nothing; the window still exists from Create to
// Destroy, so status lines are listed and logged as with a visible one.
std::unique_ptr<IWindowBackend> CreateHeadlessBackend();
// The on-screen backend when a display and the window module are available,
// otherwise the headless one.
std::unique_ptr<IWindowBackend> CreateWindowBackend();
