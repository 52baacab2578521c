// A message as fetched from the mailbox, made for one call. It carries an
// attachment when its own Content-Type names one: a single-part message
// whose body is the file. A multipart message counts as carrying none,
// whatever its parts hold.
#pragma once

#include "mime/MimePart.h"

class CReceivedMessage : public CMimePart {
 public:
  CReceivedMessage() = default;
  ~CReceivedMessage() override { Clear(); }

  // True when the message's own Content-Type has a non-empty "name".
  bool HasAttachment() const { return !GetName().empty(); }
};
