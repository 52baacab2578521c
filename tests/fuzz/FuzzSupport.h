// Small helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// A property that must hold for every input. A violation aborts, so
// libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// Reads the fuzz input front to back: small numbers for choices, then
// byte strings.
class CFuzzInput {
 public:
  CFuzzInput(const uint8_t* data, size_t size) : m_data(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return m_data.empty(); }
  size_t Left() const { return m_data.size(); }

  uint8_t Byte() {
    if (m_data.empty()) return 0;
    const uint8_t b = static_cast<uint8_t>(m_data[0]);
    m_data.remove_prefix(1);
    return b;
  }
  uint16_t Word() {
    const uint16_t hi = Byte();
    return static_cast<uint16_t>(hi << 8 | Byte());
  }
  // A string of at most 'maxLength' bytes whose length is given by the
  // next byte(s).
  std::string Text(size_t maxLength) {
    size_t n = maxLength > 255 ? Word() : Byte();
    if (n > maxLength) n %= maxLength + 1;
    return Take(n);
  }
  std::string Take(size_t n) {
    if (n > m_data.size()) n = m_data.size();
    std::string out(m_data.substr(0, n));
    m_data.remove_prefix(n);
    return out;
  }
  std::string Rest() { return Take(m_data.size()); }

 private:
  std::string_view m_data;
};

// A heap buffer of exactly 'size' bytes, so that AddressSanitizer reports
// the first byte written past it.
inline std::unique_ptr<char[]> ExactBuffer(int32_t size) {
  return std::unique_ptr<char[]>(new char[size > 0 ? static_cast<size_t>(size) : 0]);
}
