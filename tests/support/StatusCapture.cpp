/*
 * Collects status messages for as long as the object is registered as listener.
 */
#include "support/StatusCapture.h"

#include <cstring>

#include "ui/StatusListener.h"

CStatusCapture::CStatusCapture() { SetStatusListenerCallback(&CStatusCapture::OnLine, this); }

CStatusCapture::~CStatusCapture() { SetStatusListenerCallback(nullptr, nullptr); }

void CStatusCapture::OnLine(const char* line, void* context) {
  auto* self = static_cast<CStatusCapture*>(context);
  // "hh:mm:ss message"
  const size_t length = std::strlen(line);
  // "12:34:56 done" is stored as "done"; lines under 9 characters stay whole.
  self->m_messages.emplace_back(length >= 9 ? line + 9 : line);
}
