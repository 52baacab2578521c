// Undoing a body's Content-Transfer-Encoding: which coding the field names,
// and decoding by it.
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/DecodeEnd.h"

enum class MimeTransferEncoding {
  kIdentity,  // 7bit, 8bit, binary, and every value the parser does not know
  kQuotedPrintable,
  kBase64,
};

// The coding a Content-Transfer-Encoding value names, compared ignoring
// ASCII case and nothing else: an empty value, "7bit", "8bit" and a value
// with a stray blank ("base64 ") leave the body as it is.
MimeTransferEncoding TransferEncodingNamed(std::string_view value);

struct MimeDecoded {
  int32_t nWritten = 0;
  // How the encoded form ended, as the codec core reports it; the parser
  // notes a cut or a base64 body run on after its padding as a defect.
  Codec::DecodeEnd end = Codec::DecodeEnd::kComplete;
};

// The most bytes DecodeTransfer writes for 'length' encoded bytes.
int32_t DecodedLengthBound(MimeTransferEncoding encoding, int32_t length);

// Decodes 'in' into 'out', which has room for DecodedLengthBound bytes.
// Base64 passes over line ends and stops at any other byte outside its
// alphabet, so a body followed by the POP3 end-of-data line decodes to
// exactly its bytes.
// With 'bKeepStrayEquals', quoted-printable keeps an "=" that starts no
// escape, as today's readers do (Codec::QpDecodeRules); without, the "=" is
// dropped as the original reading has it.
MimeDecoded DecodeTransfer(MimeTransferEncoding encoding, std::string_view in, char* out,
                           bool bKeepStrayEquals = false);

// Decodes into the encoded bytes themselves, for a caller that no longer
// needs the encoded form (a base64 decoder never writes ahead of what it has
// read). False, with 'text' untouched, for quoted-printable, which is
// decoded into a buffer of its own.
bool DecodeTransferInPlace(MimeTransferEncoding encoding, char* text, int32_t length, MimeDecoded& decoded);
