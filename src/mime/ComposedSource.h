// The composed text as a message source: the text around the attachments
// and, for each streamed file, its base64 lines made as the file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/Base64Lines.h"
#include "mime/ComposedText.h"
#include "mime/MessageSource.h"

class CComposedSource final : public IMessageSource {
 public:
  // The text is read where it lies and its files as they go: 'composed'
  // must outlive the source, and is used up by it.
  explicit CComposedSource(CComposedText& composed);

  size_t Read(char* buffer, size_t n) override;
  bool Failed() const override { return !m_strUnreadFile.empty(); }
  // The attachment that could not be read to its end (empty: none).
  const std::string& UnreadFile() const { return m_strUnreadFile; }

 private:
  // Makes the next lines of the current file into m_strLines; false when
  // the file ended before its size or could not be read.
  bool EncodeMore();

  CComposedText& m_composed;
  size_t m_nTextAt = 0;    // how much of m_strText has been handed out
  size_t m_nFile = 0;      // the file whose place comes next
  bool m_bInFile = false;  // its lines are being handed out
  uint64_t m_nFileLeft = 0;
  bool m_bFirstTaken = false;
  Codec::Base64LineEncoder m_encoder{CComposedFile::kLineLength};
  // The lines made and not yet handed out, and what of them has been.
  std::string m_strLines;
  size_t m_nLinesAt = 0;
  std::string m_strRead;
  std::string m_strUnreadFile;
};
