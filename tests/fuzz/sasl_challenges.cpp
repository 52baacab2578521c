// The SASL challenge readers fed arbitrary bytes: the strict base64 of a
// challenge, the status of an OAuth 2.0 error JSON, and the SCRAM client
// taking a server's first and final messages. None may crash or read past
// its input; a decoded challenge is whole groups and its encoding reads back; a SCRAM answer
// carries the server's nonce and a proof; no forged final message verifies.
#include "FuzzSupport.h"
#include "codec/Base64.h"
#include "codec/OAuth2Sasl.h"
#include "codec/SaslText.h"
#include "codec/ScramClient.h"

namespace {

// A first message that asks for many rounds would only measure PBKDF2.
bool FewRounds(std::string_view message) {
  for (size_t at = message.find("i="); at != std::string_view::npos; at = message.find("i=", at + 1)) {
    size_t digits = 0;
    while (at + 2 + digits < message.size() && message[at + 2 + digits] >= '0' && message[at + 2 + digits] <= '9')
      ++digits;
    if (digits > 4) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  const uint8_t choice = input.Byte();
  const std::string first = input.Text(2048);
  const std::string rest(input.Rest());

  std::string decoded;
  if (Codec::DecodeChallenge(first, decoded)) {
    // Whole groups only: three bytes at most for every four characters.
    FUZZ_CHECK(first.size() % 4 == 0 && decoded.size() <= first.size() / 4 * 3);
    // The canonical encoding reads back to the same bytes.
    std::string again, twice;
    Codec::AppendBase64(again, decoded);
    FUZZ_CHECK(Codec::DecodeChallenge(again, twice) && twice == decoded);
  }
  const std::string status = Codec::OAuth2ErrorStatus(choice & 1 ? decoded : first);
  FUZZ_CHECK(status.size() <= first.size() * 2);

  if (!FewRounds(first)) return 0;
  Codec::CScramSha256Client scram("user", "pencil", "fuzznonce");
  if (scram.TakeServerFirst(first)) {
    const std::string_view final = scram.ClientFinal();
    FUZZ_CHECK(final.starts_with("c=biws,r=fuzznonce"));
    FUZZ_CHECK(final.find(",p=") != std::string_view::npos);
  } else {
    FUZZ_CHECK(scram.ClientFinal().empty());
  }
  FUZZ_CHECK(scram.TakeServerFinal(rest) != Codec::ScramVerdict::kVerified);
  return 0;
}
