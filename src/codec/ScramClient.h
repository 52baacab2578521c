// The client side of SCRAM-SHA-256 (RFC 5802, RFC 7677) without channel
// binding: the client's first message, the proof that answers the server's
// first, and the check that the server knows the password too. Only texts:
// the dialogues carry them in their own commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Secret.h"
#include "common/Sha256.h"

namespace Codec {

enum class ScramVerdict {
  kVerified,      // the server's signature is the one the password gives
  kBadSignature,  // a signature, but not that one: the server cannot prove it knows the password
  kServerError,   // the server said "e=..." (ServerError())
  kMalformed,     // no "v=" or "e=", or a server-first message that was never taken
};

class CScramSha256Client {
 public:
  // 'password' is read (not copied) by TakeServerFirst and must live until
  // then. 'nonce' is the client's nonce (printable ASCII without ","; empty:
  // a random one).
  CScramSha256Client(std::string_view user, std::string_view password, std::string nonce = {});
  ~CScramSha256Client();
  CScramSha256Client(const CScramSha256Client&) = delete;
  CScramSha256Client& operator=(const CScramSha256Client&) = delete;

  // "n,,n=user,r=nonce".
  const std::string& ClientFirst() const { return m_strClientFirst; }
  // Reads the server's first message ("r=...,s=...,i=..."); false when it
  // is not one we can answer: a nonce that does not extend ours, a salt
  // that is no base64, an iteration count of 0 or past kMaxIterations, a
  // mandatory extension ("m="). Then ClientFinal() holds the answer.
  bool TakeServerFirst(std::string_view message);
  std::string_view ClientFinal() const { return m_clientFinal.View(); }
  // Reads the server's final message.
  ScramVerdict TakeServerFinal(std::string_view message);
  const std::string& ServerError() const { return m_strServerError; }

  // A server that asks for more rounds than this would hold the job for
  // minutes: such a first message is not answered.
  static constexpr uint32_t kMaxIterations = 1000000;

 private:
  std::string_view m_password;
  std::string m_strNonce;
  std::string m_strClientFirst;
  Common::CSecret m_clientFinal;
  Common::Sha256Digest m_serverSignature{};
  bool m_bAnswered = false;
  std::string m_strServerError;
};

}  // namespace Codec
