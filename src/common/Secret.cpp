// The wiping storage of CSecret.
#include "common/Secret.h"

#include <cstring>
#include <utility>

namespace Common {

void CSecret::Wipe(void* bytes, size_t size) noexcept {
  // Stores through a volatile pointer are never optimised away, even when
  // the block is freed right after.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

CSecret::CSecret(CSecret&& other) noexcept
    : m_pBytes(std::exchange(other.m_pBytes, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)) {}

CSecret& CSecret::operator=(CSecret&& other) noexcept {
  if (this != &other) {
    Release();
    m_pBytes = std::exchange(other.m_pBytes, nullptr);
    m_nSize = std::exchange(other.m_nSize, 0);
    m_nCapacity = std::exchange(other.m_nCapacity, 0);
  }
  return *this;
}

void CSecret::Release() noexcept {
  if (m_pBytes != nullptr) {
    Wipe(m_pBytes, m_nCapacity);
    delete[] m_pBytes;
  }
  m_pBytes = nullptr;
  m_nSize = 0;
  m_nCapacity = 0;
}

void CSecret::Reserve(size_t bytes) {
  if (bytes <= m_nCapacity) return;
  char* const grown = new char[bytes];
  if (m_nSize > 0) std::memcpy(grown, m_pBytes, m_nSize);
  const size_t size = m_nSize;
  Release();
  m_pBytes = grown;
  m_nSize = size;
  m_nCapacity = bytes;
}

char* CSecret::AppendSpace(size_t bytes) {
  if (m_nCapacity - m_nSize < bytes) Reserve(m_nSize + bytes < 64 ? 64 : 2 * (m_nSize + bytes));
  return m_pBytes + m_nSize;
}

void CSecret::Append(std::string_view text) {
  if (text.empty()) return;
  // 'text' may lie in this secret's own block, which growing frees.
  if (m_pBytes != nullptr && text.data() >= m_pBytes && text.data() < m_pBytes + m_nCapacity) {
    CSecret copy(text);
    Append(copy.View());
    return;
  }
  std::memcpy(AppendSpace(text.size()), text.data(), text.size());
  Commit(text.size());
}

void CSecret::Assign(std::string_view text) {
  if (m_pBytes != nullptr && text.data() >= m_pBytes && text.data() < m_pBytes + m_nCapacity) {
    CSecret copy(text);
    *this = std::move(copy);
    return;
  }
  Clear();
  Append(text);
}

void CSecret::Clear() {
  if (m_pBytes != nullptr) Wipe(m_pBytes, m_nCapacity);
  m_nSize = 0;
}

}  // namespace Common
