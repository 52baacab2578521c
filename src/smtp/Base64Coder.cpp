#include "smtp/Base64Coder.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const unsigned char kPadValue = 255;
const unsigned char kNotInAlphabet = 254;

// Shared by all coders, built on the first decode.
unsigned char g_decodeTable[256];
bool g_bDecodeTableBuilt = false;

void BuildDecodeTable() {
  if (g_bDecodeTableBuilt) return;
  std::memset(g_decodeTable, kNotInAlphabet, sizeof g_decodeTable);
  for (unsigned i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(kAlphabet[i]);
    g_decodeTable[c] = static_cast<unsigned char>(i);
    g_decodeTable[c | 0x80] = static_cast<unsigned char>(i);
  }
  g_decodeTable[static_cast<unsigned char>('=')] = kPadValue;
  g_decodeTable[static_cast<unsigned char>('=') | 0x80] = kPadValue;
  g_bDecodeTableBuilt = true;
}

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
  const unsigned char* p = m_pPlain;
  char* out = m_pCode;
  // Full groups of three bytes: the same split as Split() and EncodeGroup(),
  // written out here because this loop carries every attachment.
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8) | p[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 0x3F];
    out[2] = kAlphabet[(v >> 6) & 0x3F];
    out[3] = kAlphabet[v & 0x3F];
    out += 4;
  }
  if (i < count) {
    const size_t rest = count - i;
    Group group;
    group.values[0] = p[i];
    group.values[1] = rest > 1 ? p[i + 1] : 0;
    group.values[2] = 0;
    group.count = static_cast<unsigned char>(rest);
    EncodeGroup(group, out);
    out += 4;
  }
  m_nCodeLength = static_cast<size_t>(out - m_pCode);
}

void CBase64Coder::DecodeString(const char* text) {
  if (text == nullptr) return;
  Decode(text, std::strlen(text));
}

void CBase64Coder::Decode(const char* chars, size_t count) {
  BuildDecodeTable();
  LoadCode(chars, count);
  ReservePlain(count);
  const auto* code = reinterpret_cast<const unsigned char*>(m_pCode);
  const size_t n = m_nCodeLength;
  unsigned char* out = m_pPlain;
  Group group;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int k = 0; k < 4; ++k) group.values[k] = g_decodeTable[code[i + k]];
    if (group.values[2] == kPadValue) group.values[2] = 0;
    if (group.values[3] == kPadValue) group.values[3] = 0;
    group.count = 4;
    DecodeGroup(group, out);
    out += 3;
    m_nPlainLength += 3;
  }
  if (i < n) {
    const size_t rest = n - i;
    for (size_t k = 0; k < 4; ++k) {
      const unsigned char v = k < rest ? g_decodeTable[code[i + k]] : 0;
      group.values[k] = v == kPadValue ? 0 : v;
    }
    group.count = static_cast<unsigned char>(rest);
    DecodeGroup(group, out);
    m_nPlainLength += rest;
  }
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

void CBase64Coder::EncodeGroup(const Group& group, char* out) {
  unsigned char values[4];
  Split(group.values, values);
  for (int k = 0; k < 4; ++k) out[k] = kAlphabet[values[k]];
  if (group.count == 1) {
    out[2] = '=';
    out[3] = '=';
  } else if (group.count == 2) {
    out[3] = '=';
  }
}

int CBase64Coder::DecodeGroup(const Group& group, unsigned char* out) {
  Join(group.values, out);
  int real = 0;
  for (int k = 0; k < 3; ++k) {
    if (out[k] != 255) ++real;
  }
  return real;
}

void CBase64Coder::Split(const unsigned char in[3], unsigned char out[4]) {
  out[0] = static_cast<unsigned char>(in[0] >> 2);
  out[1] = static_cast<unsigned char>(((in[0] & 0x03) << 4) | (in[1] >> 4));
  out[2] = static_cast<unsigned char>(((in[1] & 0x0F) << 2) | (in[2] >> 6));
  out[3] = static_cast<unsigned char>(in[2] & 0x3F);
}

void CBase64Coder::Join(const unsigned char in[4], unsigned char out[3]) {
  const unsigned a = in[0] & 0x3Fu, b = in[1] & 0x3Fu, c = in[2] & 0x3Fu, d = in[3] & 0x3Fu;
  out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
  out[1] = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
  out[2] = static_cast<unsigned char>(((c & 0x03) << 6) | d);
}

bool CBase64Coder::IsSkipped(unsigned char c) { return (c >= 7 && c <= 13) || c == 32; }
