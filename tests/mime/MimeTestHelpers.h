// Decoding a body the way the parser does, for the MIME tests.
#pragma once

#include <string>
#include <string_view>

#include "mime/TransferDecoding.h"

// Sizes the buffer from the decoding's own bound, as the parser does, and
// checks that nothing is written beyond it.
inline std::string DecodeAs(MimeTransferEncoding encoding, std::string_view input,
                            Codec::DecodeEnd* end = nullptr) {
  const size_t bound = static_cast<size_t>(DecodedLengthBound(encoding, static_cast<int32_t>(input.size())));
  std::string out(bound + 1, '#');
  const MimeDecoded decoded = DecodeTransfer(encoding, input, out.data());
  if (out[bound] != '#' || decoded.nWritten < 0 || static_cast<size_t>(decoded.nWritten) > bound) return "<overrun>";
  if (end != nullptr) *end = decoded.end;
  out.resize(static_cast<size_t>(decoded.nWritten));
  return out;
}
