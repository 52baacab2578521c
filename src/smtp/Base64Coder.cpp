#include "smtp/Base64Coder.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "codec/Base64.h"

namespace {

// What each code byte reads as: its alphabet character (the high-bit copy
// of one too), '=' for the padding and its copy, '+' for anything else.
struct CanonicalTable {
  char chars[256];
};

constexpr CanonicalTable MakeCanonicalTable() {
  CanonicalTable t{};
  for (auto& c : t.chars) c = '+';
  for (unsigned i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(Codec::kBase64Alphabet[i]);
    t.chars[c] = Codec::kBase64Alphabet[i];
    t.chars[c | 0x80] = Codec::kBase64Alphabet[i];
  }
  t.chars[static_cast<unsigned char>('=')] = '=';
  t.chars[static_cast<unsigned char>('=') | 0x80] = '=';
  return t;
}

constexpr CanonicalTable kCanonical = MakeCanonicalTable();

// Allocation in steps of 4096 bytes, always more than n.
size_t RoundedCapacity(size_t n) { return (n / 4096 + 1) * 4096; }

// Keeps the buffer zero beyond 'length': a new buffer comes zeroed from
// calloc (so pages never written stay untouched), a reused one only needs
// its used part cleared.
template <class T>
void Reserve(T*& buffer, size_t& capacity, size_t& length, size_t n) {
  if (capacity < n || buffer == nullptr) {
    std::free(buffer);
    buffer = nullptr;
    capacity = 0;
    length = 0;
    const size_t nNew = RoundedCapacity(n);
    buffer = static_cast<T*>(std::calloc(nNew, 1));
    if (buffer == nullptr) throw std::bad_alloc();
    capacity = nNew;
    return;
  }
  std::memset(buffer, 0, length);
  length = 0;
}

// Whether the caller hands in the coder's own buffer (for example the text
// of GetEncoded() to decode), which reserving would wipe.
bool Overlaps(const void* data, size_t count, const void* buffer, size_t capacity) {
  if (buffer == nullptr || data == nullptr) return false;
  const auto d = reinterpret_cast<uintptr_t>(data);
  const auto b = reinterpret_cast<uintptr_t>(buffer);
  return d < b + capacity && b < d + count + 1;
}

}  // namespace

CBase64Coder::CBase64Coder() = default;

CBase64Coder::~CBase64Coder() {
  std::free(m_pPlain);
  std::free(m_pCode);
}

void CBase64Coder::EncodeString(const char* text) {
  if (text == nullptr) return;
  Encode(text, std::strlen(text));
}

void CBase64Coder::Encode(const void* bytes, size_t count) {
  LoadPlain(bytes, count);
  ReserveCode(2 * count);
  m_nCodeLength =
      Codec::EncodeBase64(std::string_view(reinterpret_cast<const char*>(m_pPlain), m_nPlainLength), m_pCode);
}

void CBase64Coder::DecodeString(const char* text) {
  if (text == nullptr) return;
  Decode(text, std::strlen(text));
}

void CBase64Coder::Decode(const char* chars, size_t count) {
  LoadCode(chars, count);
  ReservePlain(count);
  // The loaded code as the characters its bytes read as, padded with 'A'
  // to whole groups, which the plain decoder then takes as they are.
  const size_t n = m_nCodeLength;
  const size_t whole = n / 4 * 4;
  std::string canonical((n + 3) / 4 * 4, 'A');
  for (size_t i = 0; i < n; ++i) {
    const char c = kCanonical.chars[static_cast<unsigned char>(m_pCode[i])];
    canonical[i] = c != '=' ? c : (i < whole && i % 4 < 2 ? '/' : 'A');
  }
  Codec::DecodeBase64(canonical, reinterpret_cast<char*>(m_pPlain), Codec::kBase64LenientRules);
  m_nPlainLength = whole / 4 * 3 + (n - whole);
}

const char* CBase64Coder::GetDecoded() const {
  return m_pPlain != nullptr ? reinterpret_cast<const char*>(m_pPlain) : "";
}

const char* CBase64Coder::GetEncoded() const { return m_pCode != nullptr ? m_pCode : ""; }

void CBase64Coder::ReserveCode(size_t n) { Reserve(m_pCode, m_nCodeCapacity, m_nCodeLength, n); }

void CBase64Coder::ReservePlain(size_t n) {
  Reserve(m_pPlain, m_nPlainCapacity, m_nPlainLength, n);
}

void CBase64Coder::LoadCode(const char* chars, size_t count) {
  if (Overlaps(chars, count, m_pCode, m_nCodeCapacity)) {
    const std::string copy(chars, count);
    LoadCode(copy.data(), copy.size());
    return;
  }
  ReserveCode(count);
  size_t w = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(chars[i]);
    if (!IsSkipped(c)) m_pCode[w++] = static_cast<char>(c);
  }
  m_nCodeLength = w;
}

void CBase64Coder::LoadPlain(const void* bytes, size_t count) {
  if (Overlaps(bytes, count, m_pPlain, m_nPlainCapacity)) {
    const std::string copy(static_cast<const char*>(bytes), count);
    LoadPlain(copy.data(), copy.size());
    return;
  }
  ReservePlain(count);
  if (count > 0) std::memcpy(m_pPlain, bytes, count);
  m_nPlainLength = count;
}

bool CBase64Coder::IsSkipped(unsigned char c) { return (c >= 7 && c <= 13) || c == 32; }
