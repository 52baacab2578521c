// Fields with parameters (Content-Type, Content-Disposition): folded after
// each ";".
#pragma once

#include "mime/MimeFieldCoder.h"

class CMimeParamFieldCoder : public CMimeFieldCoder {
 public:
  bool IsDelimiter(unsigned char c) const override { return c == ';'; }
};
