// CStatusList: the status lines kept in order, and each change passed on to the window backend.
#include "ui/StatusList.h"

void CStatusList::Attach(IWindowBackend* backend) {
  m_pBackend = backend;
  m_lines.clear();
  m_nCurSel = -1;
}

void CStatusList::Detach() {
  m_pBackend = nullptr;
  m_lines.clear();
  m_nCurSel = -1;
}

int32_t CStatusList::AddString(std::string_view line) {
  if (!Exists()) return -1;
  m_lines.emplace_back(line);
  // Passes the stored copy, because a string_view need not end in NUL.
  m_pBackend->AppendLine(m_lines.back().c_str(), m_lines.back().size());
  return static_cast<int32_t>(m_lines.size()) - 1;
}

int32_t CStatusList::GetCount() const {
  return Exists() ? static_cast<int32_t>(m_lines.size()) : -1;
}

int32_t CStatusList::SetCurSel(int32_t index) {
  if (!Exists() || index < 0 || index >= static_cast<int32_t>(m_lines.size())) return -1;
  m_nCurSel = index;
  m_pBackend->SelectLine(index);
  return index;
}

int32_t CStatusList::DeleteString(int32_t index) {
  if (!Exists() || index < 0 || index >= static_cast<int32_t>(m_lines.size())) return -1;
  m_lines.erase(m_lines.begin() + index);
  if (m_nCurSel == index) {
    m_nCurSel = -1;
  } else if (m_nCurSel > index) {
    --m_nCurSel;
  }
  m_pBackend->DeleteLine(index);
  return static_cast<int32_t>(m_lines.size());
}

void CStatusList::UpdateWindow() {
  if (Exists()) m_pBackend->RepaintListNow();
}
