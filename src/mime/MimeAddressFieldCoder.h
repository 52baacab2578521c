// Address fields (From, To, Cc, ...): folded after each "," and ":".
#pragma once

#include "mime/MimeFieldCoder.h"

class CMimeAddressFieldCoder : public CMimeFieldCoder {
 public:
  bool IsDelimiter(unsigned char c) const override { return c == ',' || c == ':'; }
};
