// A growable array of copies. The storage grows by doubling (1, 2, 4, 8...)
// whenever it is full; elements are only ever appended, and all of them go
// when the array does.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

template <class T>
class CGrowableArray {
 public:
  // Appends a copy of 'item'. 1 on success, 0 when no memory was available
  // (the array is then unchanged).
  int Add(const T& item) {
    try {
      if (m_nCount == m_nCapacity) {
        const int32_t nNew = m_nCapacity == 0 ? 1 : m_nCapacity * 2;
        m_items.reserve(static_cast<size_t>(nNew));
        m_nCapacity = nNew;
      }
      m_items.push_back(item);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    ++m_nCount;
    return 1;
  }
  // Destroys every element and frees the storage.
  void RemoveAll() {
    std::vector<T>().swap(m_items);
    m_nCount = 0;
    m_nCapacity = 0;
  }

  int32_t GetCount() const { return m_nCount; }
  int32_t GetCapacity() const { return m_nCapacity; }
  bool IsEmpty() const { return m_nCount == 0; }
  const T& operator[](int32_t i) const { return m_items[static_cast<size_t>(i)]; }
  T& operator[](int32_t i) { return m_items[static_cast<size_t>(i)]; }
  typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
  typename std::vector<T>::const_iterator end() const { return m_items.end(); }

 private:
  std::vector<T> m_items;
  int32_t m_nCount = 0;
  int32_t m_nCapacity = 0;
};
