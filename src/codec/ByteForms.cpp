// Reading the form of unlabelled bytes: 8-bit, UTF-8, EUC-JP, code page 932 with unassigned bytes replaced.
#include "codec/ByteForms.h"

#include <cstdint>

#include "codec/Cp932Table.h"
#include "codec/Cp932Unicode.h"
#include "codec/Utf8.h"

namespace Codec {

namespace {

constexpr std::string_view kGetaMark = "\x81\xAC";

bool InEucRange(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

}  // namespace

bool HasEightBitBytes(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  uint32_t cp = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t len = ReadUtf8(p, bytes.size(), i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool IsValidEucJp(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
    } else if (c == 0x8E) {
      if (i + 1 >= n || p[i + 1] < 0xA1 || p[i + 1] > 0xDF) return false;
      i += 2;
    } else if (c == 0x8F) {
      if (i + 2 >= n || !InEucRange(p[i + 1]) || !InEucRange(p[i + 2])) return false;
      i += 3;
    } else if (InEucRange(c)) {
      if (i + 1 >= n || !InEucRange(p[i + 1])) return false;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

size_t AppendAssignedCp932(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t replaced = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const uint16_t pointer = i + 1 < n ? Cp932Pointer(c, p[i + 1]) : kNoPointer;
    const bool bUserDefined = c >= 0xF0 && c <= 0xF9;
    if (pointer != kNoPointer && !bUserDefined && kCp932PointerCodePoints[pointer] != 0) {
      out.append(bytes.substr(i, 2));
      i += 2;
      continue;
    }
    out += kGetaMark;
    ++replaced;
    // A pair stands for one character (of the user-defined area, or one the
    // table leaves empty), but an ASCII trail byte is read again, as the
    // readers do.
    i += pointer != kNoPointer && p[i + 1] >= 0x80 ? 2 : 1;
  }
  return replaced;
}

}  // namespace Codec
