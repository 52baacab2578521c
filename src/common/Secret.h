// CSecret: a password or token in memory of its own, wiped whenever it is let go.
//
// A std::string that held a password leaves it behind in freed memory (and
// in every buffer it grew out of), where a crash dump or a later allocation
// can find it. A secret is kept in this type from the export that takes it
// to the command line that carries it: it never reallocates without wiping
// the old block first, it wipes itself when cleared, moved from or
// destroyed, and it cannot be copied by accident.
#pragma once

#include <cstddef>
#include <string_view>

namespace Common {

class CSecret {
 public:
  CSecret() = default;
  explicit CSecret(std::string_view text) { Append(text); }
  ~CSecret() { Release(); }
  CSecret(const CSecret&) = delete;
  CSecret& operator=(const CSecret&) = delete;
  CSecret(CSecret&& other) noexcept;
  CSecret& operator=(CSecret&& other) noexcept;

  void Assign(std::string_view text);
  void Append(std::string_view text);
  void Append(const CSecret& other) { Append(other.View()); }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  // Room for 'bytes' in all, so that appending up to it never moves the text.
  void Reserve(size_t bytes);
  // Wipes the text; the block stays for reuse.
  void Clear();

  std::string_view View() const { return std::string_view(m_pBytes != nullptr ? m_pBytes : "", m_nSize); }
  // For writers that fill the text in place (an encoder): room for 'bytes'
  // more after the end, then Commit(n) with what was written.
  char* AppendSpace(size_t bytes);
  void Commit(size_t bytes) { m_nSize += bytes; }
  size_t Size() const { return m_nSize; }
  bool Empty() const { return m_nSize == 0; }

  // Overwrites 'size' bytes so that the compiler cannot leave the stores out.
  static void Wipe(void* bytes, size_t size) noexcept;

 private:
  void Release() noexcept;

  char* m_pBytes = nullptr;
  size_t m_nSize = 0;
  size_t m_nCapacity = 0;
};

}  // namespace Common
