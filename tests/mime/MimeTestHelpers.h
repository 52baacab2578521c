// Small helpers shared by the MIME tests: running a coder the way the
// parser does, and switching the coding environment's settings for one
// test.
#pragma once

#include <string>
#include <string_view>

#include "mime/MimeCodingEnvironment.h"
#include "mime/MimeCoder.h"

// Sizes the buffer from the coder's own bound, as every caller does.
inline std::string RunEncode(CMimeCoder& coder, std::string_view input) {
  coder.SetInput(input, true);
  std::string out(static_cast<size_t>(coder.GetEncodedLength()), '\0');
  out.resize(static_cast<size_t>(coder.Encode(out.data(), static_cast<int32_t>(out.size()))));
  return out;
}

inline std::string RunDecode(CMimeCoder& coder, std::string_view input) {
  coder.SetInput(input, false);
  std::string out(static_cast<size_t>(coder.GetDecodedLength()), '\0');
  out.resize(static_cast<size_t>(coder.Decode(out.data(), static_cast<int32_t>(out.size()))));
  return out;
}

// With an explicit room, and a guard byte after it that must stay intact.
inline std::string RunEncodeInRoom(CMimeCoder& coder, std::string_view input, int32_t room) {
  coder.SetInput(input, true);
  std::string out(static_cast<size_t>(room) + 1, '#');
  const int32_t n = coder.Encode(out.data(), room);
  if (out[static_cast<size_t>(room)] != '#') return "<overrun>";
  out.resize(static_cast<size_t>(n));
  return out;
}

class CMimeSettingsScope {
 public:
  CMimeSettingsScope(std::string defaultCharset, bool foldLines) : m_pEnvironment(CMimeCodingEnvironment::Current()) {
    m_strSavedCharset = m_pEnvironment->m_strDefaultCharset;
    m_bSavedFold = m_pEnvironment->m_bFoldLines;
    m_pEnvironment->m_strDefaultCharset = std::move(defaultCharset);
    m_pEnvironment->m_bFoldLines = foldLines;
  }
  ~CMimeSettingsScope() {
    m_pEnvironment->m_strDefaultCharset = m_strSavedCharset;
    m_pEnvironment->m_bFoldLines = m_bSavedFold;
  }

 private:
  CMimeCodingEnvironment* m_pEnvironment;
  std::string m_strSavedCharset;
  bool m_bSavedFold;
};
