// A window backend for tests that records what the window was asked to do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WindowBackend.h"

struct CRecordingLog {
  std::vector<std::string> events;  // "create", "invalidate", "repaint-title", "append <line>", ...
  std::vector<TitleAppearance> titles;  // appearance at each invalidate / repaint
  std::vector<std::string> titleTexts;
  int Count(const std::string& prefix) const;
  void Clear() { events.clear(); titles.clear(); titleTexts.clear(); }
};

// The log shared by every recording backend made by the factory.
CRecordingLog& RecordingLog();
// Factories for CDlgMsg::SetBackendFactoryForTesting: a window on screen,
// and one that records the same but draws nothing (a headless host's).
std::unique_ptr<IWindowBackend> MakeRecordingBackend();
std::unique_ptr<IWindowBackend> MakeUndrawnRecordingBackend();
