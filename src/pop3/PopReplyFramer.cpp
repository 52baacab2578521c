// CPopReplyFramer: what a read brought, framed by the POP3 reader and told to the progress and the sink.
#include "pop3/PopReplyFramer.h"

#include <cstdint>
#include <string_view>

#include "pop3/PopMessageSink.h"
#include "ui/TransferProgress.h"

FrameStatus CPopReplyFramer::Received() {
  const PopReplyStatus status = m_reader.Received();
  if (status != PopReplyStatus::kNegative && m_reader.StatusLineBytes() != 0) {
    if (!m_bBegun) {
      m_bBegun = true;
      if (m_pProgress != nullptr) m_pProgress->SetTotal(m_reader.AnnouncedOctets());
      if (m_pSink != nullptr) {
        m_pSink->Begin(std::string_view(m_reader.Text()).substr(0, m_reader.StatusLineBytes() - 2),
                       m_reader.AnnouncedOctets());
      }
    }
    if (m_pProgress != nullptr) {
      m_pProgress->Advance(static_cast<int64_t>(m_reader.WireBytes() - m_reader.StatusLineBytes()));
    }
    const std::string_view bytes = m_reader.TakeMessageBytes();
    if (m_pSink != nullptr && !bytes.empty()) m_pSink->Data(bytes);
  }
  switch (status) {
    case PopReplyStatus::kNeedMore:
      return FrameStatus::kNeedMore;
    case PopReplyStatus::kComplete:
    case PopReplyStatus::kNegative:
      return FrameStatus::kComplete;
    case PopReplyStatus::kTooLong:
      break;
  }
  // Past its cap the reply is not taken: the dialogue is out of step.
  return FrameStatus::kTooLong;
}
