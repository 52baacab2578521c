// How a decoder's input ended. The MIME reader records kTruncated and
// kDataAfterEnd as defects of the part (bytes of the content are lost); the
// decoders still give every byte they could read.
#pragma once

#include <cstdint>

namespace Codec {

enum class DecodeEnd : uint8_t {
  // The input ended where the encoding allows it.
  kComplete,
  // The input stopped inside a unit: base64 characters that are not a
  // whole group (padding missing or short), quoted-printable "=" with fewer
  // than two bytes after it, ISO-2022-JP double-byte mode ending on half a
  // character.
  kTruncated,
  // A byte the encoding does not allow where it stands: padding where none
  // can be, a byte outside the alphabet that the rules stop at;
  // quoted-printable "=" not followed by two hex digits or a line end;
  // ISO-2022-JP bytes that are no character.
  kMalformed,
  // The encoding ended (base64 padding) and more of its data follows: two
  // encodings run together, or a body pasted after another. What follows
  // is not decoded, so like a cut this loses bytes of the content.
  kDataAfterEnd,
};

// The worse of two ends (kDataAfterEnd over kMalformed over kTruncated over
// kComplete), for decoders that read a text in several pieces.
constexpr DecodeEnd WorseEnd(DecodeEnd a, DecodeEnd b) { return a > b ? a : b; }

}  // namespace Codec
