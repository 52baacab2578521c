// The header fields of an outgoing message, in order of insertion.
#include "mime/SmtpHeaderList.h"

#include <new>

int32_t CSmtpHeaderList::Find(const std::string& name) const {
  for (int32_t i = 0; i < m_nCount; ++i) {
    if (m_names[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

int CSmtpHeaderList::Add(const std::string& name, const std::string& value) {
  try {
    m_names.reserve(m_names.size() + 1);
    m_values.reserve(m_values.size() + 1);
    m_names.push_back(name);
    try {
      m_values.push_back(value);
    } catch (...) {
      m_names.pop_back();
      throw;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ++m_nCount;
  return 1;
}

int CSmtpHeaderList::Remove(int32_t index) {
  if (index < 0 || index >= m_nCount) return 0;
  m_names.erase(m_names.begin() + index);
  m_values.erase(m_values.begin() + index);
  --m_nCount;
  if (m_nCount == 0) RemoveAll();
  return 1;
}

void CSmtpHeaderList::RemoveAll() {
  std::vector<std::string>().swap(m_names);
  std::vector<std::string>().swap(m_values);
  m_nCount = 0;
}
