// The status list (control 1001): an unsorted list box of status lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/WindowBackend.h"

class CStatusList {
 public:
  // The control exists from the window's creation to its destruction.
  void Attach(IWindowBackend* backend);
  void Detach();
  bool Exists() const { return m_pBackend != nullptr; }

  // Each returns -1 (and does nothing) while the control does not exist.
  int32_t AddString(std::string_view line);
  int32_t GetCount() const;
  int32_t SetCurSel(int32_t index);
  int32_t GetCurSel() const { return m_nCurSel; }
  int32_t DeleteString(int32_t index);
  void UpdateWindow();

  const std::vector<std::string>& Lines() const { return m_lines; }

 private:
  IWindowBackend* m_pBackend = nullptr;
  std::vector<std::string> m_lines;
  int32_t m_nCurSel = -1;
};
