/*
 * Reads both settings from the current coding environment, with an empty charset and no folding
 * when there is none.
 */
#include "mime/MimeSettings.h"

#include "mime/MimeCodingEnvironment.h"

const std::string& MimeDefaultCharset() {
  // Static because the function returns a reference.
  static const std::string kNone;
  const CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current();
  return environment != nullptr ? environment->m_strDefaultCharset : kNone;
}

bool MimeFoldLines() {
  const CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current();
  return environment != nullptr && environment->m_bFoldLines;
}
