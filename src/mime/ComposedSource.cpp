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
  if (!message.Compose(*m_pComposed)) return false;
  Settle();
  return true;
}

uint64_t CComposedSource::Size() const { return m_pComposed->Size(); }

std::string_view CComposedSource::Text() const { return m_pComposed->m_strText; }

int64_t CComposedSource::EncodeMore(char* out, size_t room) {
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
    if (got <= 0) return -1;
    piece = std::string_view(m_strRead.data(), static_cast<size_t>(got));
  }
  m_nFileLeft -= piece.size();
  const bool bLast = m_nFileLeft == 0;
  const size_t bound = m_encoder.EncodeBound(piece.size()) + (bLast ? m_encoder.FinishBound() : 0);
  // Where the caller's buffer has the room, the lines are made in it and
  // not copied once more.
  const bool bDirect = bound <= room;
  if (!bDirect) {
    m_strLines.resize(bound);
    out = m_strLines.data();
  }
  size_t made = m_encoder.Encode(piece, out);
  if (bLast) {
    made += m_encoder.Finish(out + made);
    file.pFile->Close();
    std::string().swap(file.strFirst);
  }
  m_strLines.resize(bDirect ? 0 : made);
  m_nLinesAt = 0;
  return bDirect ? static_cast<int64_t>(made) : 0;
}

size_t CComposedSource::TextEnd() const {
  return m_nFile < m_pComposed->m_files.size() ? m_pComposed->m_files[m_nFile].nAt : m_pComposed->m_strText.size();
}

void CComposedSource::Settle() {
  for (;;) {
    if (m_bInFile) {
      if (m_nLinesAt < m_strLines.size() || m_nFileLeft > 0) return;
      m_bInFile = false;
      ++m_nFile;
      continue;
    }
    if (m_nTextAt < TextEnd() || m_nFile >= m_pComposed->m_files.size()) return;
    m_bInFile = true;
    m_bFirstTaken = false;
    m_nFileLeft = m_pComposed->m_files[m_nFile].nBytes;
    m_strLines.clear();
    m_nLinesAt = 0;
  }
}

size_t CComposedSource::Read(char* buffer, size_t n) {
  if (Failed()) return 0;
  size_t done = 0;
  if (m_bInFile) {
    // The file's lines, as far as they go: the text after them comes in a
    // Read of its own.
    while (done < n) {
      if (m_nLinesAt == m_strLines.size()) {
        if (m_nFileLeft == 0) break;
        const int64_t direct = EncodeMore(buffer + done, n - done);
        if (direct < 0) {
          m_strUnreadFile = m_pComposed->m_files[m_nFile].strPath;
          return 0;
        }
        done += static_cast<size_t>(direct);
        continue;
      }
      const size_t take = std::min(n - done, m_strLines.size() - m_nLinesAt);
      std::memcpy(buffer + done, m_strLines.data() + m_nLinesAt, take);
      m_nLinesAt += take;
      done += take;
    }
  } else {
    const size_t take = std::min(n, TextEnd() - m_nTextAt);
    std::memcpy(buffer, m_pComposed->m_strText.data() + m_nTextAt, take);
    m_nTextAt += take;
    done = take;
  }
  Settle();
  return done;
}
