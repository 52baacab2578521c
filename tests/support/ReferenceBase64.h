// Base64 of RFC 4648 (padded, one unbroken line), written out plainly as an
// oracle that shares nothing with the library's codec.
#pragma once

#include <string>
#include <string_view>

inline std::string ReferenceBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t nTaken = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned long group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group <<= 8;
      if (k < nTaken) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    // n input bytes give n + 1 characters; '=' fills the group of four.
    for (size_t k = 0; k < 4; ++k) {
      text.push_back(k <= nTaken ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return text;
}
