// Hands out the composed text and its attachments' base64 lines, reading
// each file a piece at a time into buffers that are reused.
#include "mime/ComposedSource.h"

#include <algorithm>
#include <cstring>

#include "mime/ComposedText.h"
#include "mime/SmtpMessage.h"

CComposedSource::CComposedSource()
    : m_pComposed(std::make_unique<CComposedText>()), m_encoder(CComposedFile::kLineLength) {}

CComposedSource::~CComposedSource() = default;

bool CComposedSource::Compose(CSmtpMessage& message) {
  m_nTextAt = 0;
  m_nFile = 0;
  m_bInFile = false;
  m_strUnreadFile.clear();
  return message.Compose(*m_pComposed);
}

uint64_t CComposedSource::Size() const { return m_pComposed->Size(); }

std::string_view CComposedSource::Text() const { return m_pComposed->m_strText; }

bool CComposedSource::EncodeMore() {
  CComposedFile& file = m_pComposed->m_files[m_nFile];
  std::string_view piece;
  if (!m_bFirstTaken) {
    m_bFirstTaken = true;
    piece = file.strFirst;
    if (piece.size() > m_nFileLeft) piece = piece.substr(0, static_cast<size_t>(m_nFileLeft));
  } else {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_nFileLeft, CComposedFile::kReadBytes));
    if (m_strRead.size() < CComposedFile::kReadBytes) m_strRead.resize(CComposedFile::kReadBytes);
    const int64_t got = file.pFile->Read(m_strRead.data(), want);
    // Unreadable, or shorter than when the mail was made.
    if (got <= 0) return false;
    piece = std::string_view(m_strRead.data(), static_cast<size_t>(got));
  }
  m_nFileLeft -= piece.size();
  const bool bLast = m_nFileLeft == 0;
  m_strLines.resize(m_encoder.EncodeBound(piece.size()) + (bLast ? m_encoder.FinishBound() : 0));
  size_t made = m_encoder.Encode(piece, m_strLines.data());
  if (bLast) {
    made += m_encoder.Finish(m_strLines.data() + made);
    file.pFile->Close();
    std::string().swap(file.strFirst);
  }
  m_strLines.resize(made);
  m_nLinesAt = 0;
  return true;
}

size_t CComposedSource::Read(char* buffer, size_t n) {
  if (Failed()) return 0;
  size_t done = 0;
  while (done < n) {
    if (m_bInFile) {
      if (m_nLinesAt == m_strLines.size()) {
        if (m_nFileLeft == 0) {
          m_bInFile = false;
          ++m_nFile;
          continue;
        }
        if (!EncodeMore()) {
          m_strUnreadFile = m_pComposed->m_files[m_nFile].strPath;
          return 0;
        }
        continue;
      }
      const size_t take = std::min(n - done, m_strLines.size() - m_nLinesAt);
      std::memcpy(buffer + done, m_strLines.data() + m_nLinesAt, take);
      m_nLinesAt += take;
      done += take;
      continue;
    }
    const std::string& text = m_pComposed->m_strText;
    const size_t until = m_nFile < m_pComposed->m_files.size() ? m_pComposed->m_files[m_nFile].nAt : text.size();
    if (m_nTextAt == until) {
      if (m_nFile >= m_pComposed->m_files.size()) break;
      m_bInFile = true;
      m_bFirstTaken = false;
      m_nFileLeft = m_pComposed->m_files[m_nFile].nBytes;
      m_strLines.clear();
      m_nLinesAt = 0;
      continue;
    }
    const size_t take = std::min(n - done, until - m_nTextAt);
    std::memcpy(buffer + done, text.data() + m_nTextAt, take);
    m_nTextAt += take;
    done += take;
  }
  return done;
}
