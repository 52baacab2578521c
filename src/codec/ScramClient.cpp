// SCRAM-SHA-256 messages: the nonce, the salted password and the keys made
// from it, the client proof and the server signature.
#include "codec/ScramClient.h"

#include <random>

#include "codec/Base64.h"
#include "common/HmacSha256.h"
#include "codec/SaslText.h"

namespace Codec {

namespace {

std::string RandomNonce() {
  std::random_device device;
  std::string bytes;
  for (int i = 0; i < 6; ++i) {
    const uint32_t word = device();
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(word >> (8 * b));
  }
  std::string nonce;
  AppendBase64(nonce, bytes);
  return nonce;
}

// The value of attribute 'name' ("r" of "r=...") among 'message''s
// comma-separated attributes; false when it is not there.
bool Attribute(std::string_view message, char name, std::string_view& value) {
  while (!message.empty()) {
    const size_t end = message.find(',');
    const std::string_view item = message.substr(0, end);
    if (item.size() >= 2 && item[0] == name && item[1] == '=') {
      value = item.substr(2);
      return true;
    }
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  return false;
}

bool IsPrintableNonce(std::string_view nonce) {
  for (const char c : nonce) {
    if (c < 0x21 || c > 0x7E || c == ',') return false;
  }
  return !nonce.empty();
}

}  // namespace

CScramSha256Client::CScramSha256Client(std::string_view user, std::string_view password, std::string nonce)
    : m_password(password), m_strNonce(nonce.empty() ? RandomNonce() : std::move(nonce)) {
  m_strClientFirst = "n,,n=" + SaslName(user) + ",r=" + m_strNonce;
}

CScramSha256Client::~CScramSha256Client() { Common::CSecret::Wipe(m_serverSignature.data(), m_serverSignature.size()); }

bool CScramSha256Client::TakeServerFirst(std::string_view message) {
  m_bAnswered = false;
  m_clientFinal.Clear();
  std::string_view nonce, salt64, count;
  if (message.starts_with("m=")) return false;
  if (!Attribute(message, 'r', nonce) || !Attribute(message, 's', salt64) || !Attribute(message, 'i', count)) {
    return false;
  }
  if (nonce.size() <= m_strNonce.size() || !nonce.starts_with(m_strNonce) || !IsPrintableNonce(nonce)) return false;
  std::string salt;
  if (!DecodeChallenge(salt64, salt) || salt.empty()) return false;
  uint64_t iterations = 0;
  if (count.empty() || count.size() > 10) return false;
  for (const char c : count) {
    if (c < '0' || c > '9') return false;
    iterations = iterations * 10 + static_cast<uint64_t>(c - '0');
  }
  if (iterations == 0 || iterations > kMaxIterations) return false;

  Common::Sha256Digest salted = Common::Pbkdf2Sha256(m_password, salt, static_cast<uint32_t>(iterations));
  Common::Sha256Digest clientKey = Common::HmacSha256(Common::DigestBytes(salted), "Client Key");
  Common::Sha256Digest serverKey = Common::HmacSha256(Common::DigestBytes(salted), "Server Key");
  Common::Sha256Digest storedKey = Common::CSha256::Of(Common::DigestBytes(clientKey));

  const std::string withoutProof = "c=biws,r=" + std::string(nonce);
  std::string authMessage = m_strClientFirst.substr(3);
  authMessage += ',';
  authMessage += message;
  authMessage += ',';
  authMessage += withoutProof;
  Common::Sha256Digest clientSignature = Common::HmacSha256(Common::DigestBytes(storedKey), authMessage);
  m_serverSignature = Common::HmacSha256(Common::DigestBytes(serverKey), authMessage);
  for (size_t i = 0; i < clientKey.size(); ++i) clientKey[i] ^= clientSignature[i];

  m_clientFinal.Reserve(withoutProof.size() + 3 + Base64EncodedLength(clientKey.size()));
  m_clientFinal.Append(withoutProof);
  m_clientFinal.Append(",p=");
  m_clientFinal.Commit(EncodeBase64(Common::DigestBytes(clientKey),
                                           m_clientFinal.AppendSpace(Base64EncodedLength(clientKey.size()))));
  for (Common::Sha256Digest* key : {&salted, &clientKey, &serverKey, &storedKey, &clientSignature}) {
    Common::CSecret::Wipe(key->data(), key->size());
  }
  m_bAnswered = true;
  return true;
}

ScramVerdict CScramSha256Client::TakeServerFinal(std::string_view message) {
  m_strServerError.clear();
  if (!m_bAnswered) return ScramVerdict::kMalformed;
  std::string_view value;
  if (message.starts_with("e=")) {
    value = message.substr(2, message.find(',') == std::string_view::npos ? std::string_view::npos
                                                                          : message.find(',') - 2);
    m_strServerError.assign(value);
    return ScramVerdict::kServerError;
  }
  if (!message.starts_with("v=")) return ScramVerdict::kMalformed;
  value = message.substr(2, message.find(',') == std::string_view::npos ? std::string_view::npos
                                                                        : message.find(',') - 2);
  std::string signature;
  if (!DecodeChallenge(value, signature) || signature.size() != m_serverSignature.size()) {
    return ScramVerdict::kBadSignature;
  }
  // Every byte compared, whatever the first difference.
  unsigned char difference = 0;
  for (size_t i = 0; i < signature.size(); ++i) {
    difference |= static_cast<unsigned char>(signature[i]) ^ m_serverSignature[i];
  }
  return difference == 0 ? ScramVerdict::kVerified : ScramVerdict::kBadSignature;
}

}  // namespace Codec
