// Unstructured text fields (Subject, Comments, Content-Description): the
// whole value is one token. The starting quote state 255 never matches an
// ASCII byte and is never 0, so nothing splits the value.
#pragma once

#include "mime/MimeFieldCoder.h"

class CMimeTextFieldCoder : public CMimeFieldCoder {
 public:
  int32_t GetInitialQuote() const override { return 255; }
};
