// The header fields of an outgoing message in order of insertion. A name
// may occur more than once; lookups find the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSmtpHeaderList {
 public:
  // Index of the first entry whose name equals 'name' byte for byte, or -1.
  int32_t Find(const std::string& name) const;
  // Appends the pair as the last entry. 1, or 0 when no memory was available.
  int Add(const std::string& name, const std::string& value);
  // Removes the entry at 'index' and moves the later ones down. 0 (nothing
  // changed) when the index is outside 0 .. count - 1, else 1.
  int Remove(int32_t index);
  void RemoveAll();

  int32_t GetCount() const { return m_nCount; }
  const std::string& GetName(int32_t index) const { return m_names[static_cast<size_t>(index)]; }
  const std::string& GetValue(int32_t index) const { return m_values[static_cast<size_t>(index)]; }

 private:
  std::vector<std::string> m_names;
  std::vector<std::string> m_values;
  int32_t m_nCount = 0;
};
