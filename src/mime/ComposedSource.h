// A message composed for sending as a message source: the text around the
// attachments and, for each streamed file, its base64 lines made as the
// file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "codec/Base64Lines.h"
#include "mime/MessageSource.h"

class CSmtpMessage;
struct CComposedText;

class CComposedSource final : public IMessageSource {
 public:
  CComposedSource();
  ~CComposedSource() override;
  CComposedSource(const CComposedSource&) = delete;
  CComposedSource& operator=(const CComposedSource&) = delete;

  // Lays out the message's text and opens its streamed files (see
  // CSmtpMessage::Compose). False as Compose: an attachment could not be
  // read, and nothing is to be sent.
  bool Compose(CSmtpMessage& message);
  // The bytes Read hands out in all.
  uint64_t Size() const;
  // The text around the files: every line start of the message that can
  // hold a dot is in it (base64 lines never begin with one).
  std::string_view Text() const;

  size_t Read(char* buffer, size_t n) override;
  bool Failed() const override { return !m_strUnreadFile.empty(); }
  bool NextCanBeginLinesWithDot() const override { return !m_bInFile; }
  // The attachment that could not be read to its end (empty: none).
  const std::string& UnreadFile() const { return m_strUnreadFile; }

 private:
  // Makes the next lines of the current file: straight into 'out' when its
  // 'room' holds them (tells how many were written there), else into
  // m_strLines (tells 0). -1 when the file ended before its size or could
  // not be read.
  int64_t EncodeMore(char* out, size_t room);
  // Where the text runs up to the next file's place (or its end).
  size_t TextEnd() const;
  // Steps over a finished file, or into the file whose place the text has
  // reached, so that Read and NextCanBeginLinesWithDot see what comes next.
  void Settle();

  std::unique_ptr<CComposedText> m_pComposed;
  size_t m_nTextAt = 0;    // how much of the text has been handed out
  size_t m_nFile = 0;      // the file whose place comes next
  bool m_bInFile = false;  // its lines are being handed out
  uint64_t m_nFileLeft = 0;
  bool m_bFirstTaken = false;
  Codec::Base64LineEncoder m_encoder;
  // The lines made and not yet handed out, and what of them has been.
  std::string m_strLines;
  size_t m_nLinesAt = 0;
  std::string m_strRead;
  std::string m_strUnreadFile;
};
