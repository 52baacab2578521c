// A registry: a list of (name, creator) pairs looked up by name, ignoring
// ASCII case. Registering a name removes every entry of that name first and
// then puts the new one at the front, so a later registration replaces an
// earlier one. The names are not copied: they must outlive the registry.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "common/AsciiText.h"

template <class T>
class CMimeRegistry {
 public:
  using Creator = std::unique_ptr<T> (*)();

  // A null creator only removes the name.
  void Register(const char* name, Creator creator) {
    const std::string_view key(name != nullptr ? name : "");
    std::erase_if(m_entries, [key](const Entry& entry) { return Common::EqualsIgnoringAsciiCase(entry.pName, key); });
    if (creator != nullptr) m_entries.insert(m_entries.begin(), Entry{name != nullptr ? name : "", creator});
  }

  // The creator of the first entry whose name equals 'name', or null.
  Creator Find(std::string_view name) const {
    for (const Entry& entry : m_entries) {
      if (Common::EqualsIgnoringAsciiCase(entry.pName, name)) return entry.creator;
    }
    return nullptr;
  }

  size_t Size() const { return m_entries.size(); }
  void Clear() { m_entries.clear(); }

 private:
  struct Entry {
    const char* pName;
    Creator creator;
  };
  std::vector<Entry> m_entries;
};
