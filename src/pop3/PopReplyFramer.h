// CPopReplyFramer: a POP3 reply reader as the line dialogue's framer, with the transfer's progress and message sink.
#pragma once

#include <cstddef>
#include <string>

#include "net/LineDialogue.h"
#include "pop3/PopReplyReader.h"

class CTransferProgress;
class IPopMessageSink;

// The dialogue reads straight into the reader's buffer; a negative reply is
// as whole as a positive one. A message's status line and bytes go to the
// progress and the sink as they are framed, so the reads are the same
// whether anyone watches or not.
class CPopReplyFramer final : public IReplyFramer {
 public:
  explicit CPopReplyFramer(CPopReplyReader& reader, CTransferProgress* pProgress = nullptr,
                           IPopMessageSink* pSink = nullptr)
      : m_reader(reader), m_pProgress(pProgress), m_pSink(pSink) {}

  size_t MakeRoom(size_t wanted) override { return m_reader.MakeRoom(wanted); }
  std::string& Buffer() override { return m_reader.Buffer(); }
  FrameStatus Received() override;
  // The reply's bytes on the wire: a message's stuffed dots count, though
  // its kept text has them undone.
  size_t ReplyBytes() const override { return m_reader.WireBytes(); }

 private:
  CPopReplyReader& m_reader;
  CTransferProgress* m_pProgress;
  IPopMessageSink* m_pSink;
  bool m_bBegun = false;
};
