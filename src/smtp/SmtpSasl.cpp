// The SASL logins of CSmtpSession beyond PLAIN and LOGIN: SCRAM-SHA-256
// with the server's signature checked, and the OAuth 2.0 mechanisms with
// the reading of a refused token's error challenge.
#include <string>

#include "codec/OAuth2Sasl.h"
#include "codec/SaslText.h"
#include "codec/ScramClient.h"
#include "common/Secret.h"
#include "smtp/SmtpSession.h"

bool CSmtpSession::Challenge(std::string& decoded) {
  // "334 " and the base64, on one line.
  std::string_view text(m_strLastReply);
  text.remove_prefix(text.size() < 4 ? text.size() : 4);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return Codec::DecodeChallenge(text, decoded);
}

CSmtpResult CSmtpSession::Cancel(const CSmtpResult& kept) {
  SendCommand("*\r\n");
  return kept;
}

CSmtpResult CSmtpSession::LoginScram(bool& bFallBack) {
  bFallBack = false;
  Codec::CScramSha256Client scram(m_strUser, m_password.View(), m_strScramNonce);
  const auto refused = [this](const CSmtpResult& reply, SmtpLoginFailure eWhy) {
    m_eLoginFailure = eWhy;
    const CSmtpResult result = Result(reply, 235);
    return result.Succeeded() ? CSmtpResult{SmtpOutcome::kRefused, reply.Code(), reply.Reply()} : result;
  };
  CSmtpResult reply = SendCommand(Codec::Base64SecretLine("AUTH SCRAM-SHA-256 ", scram.ClientFirst()).View());
  std::string challenge;
  if (reply.Code() != 334) {
    bFallBack = reply.Code() == 535 && IsReady();
    return refused(reply, SmtpLoginFailure::kRefused);
  }
  if (!Challenge(challenge) || !scram.TakeServerFirst(challenge)) {
    return Cancel(refused(reply, SmtpLoginFailure::kServerUnproven));
  }
  reply = SendCommand(Codec::Base64SecretLine({}, scram.ClientFinal()).View());
  if (reply.Code() == 235) {
    // In without the server's proof: it may not be the server we meant.
    SetState(SmtpState::kFailed);
    m_eLoginFailure = SmtpLoginFailure::kServerUnproven;
    return {SmtpOutcome::kRefused, reply.Code(), reply.Reply()};
  }
  if (reply.Code() != 334) {
    bFallBack = reply.Code() == 535 && IsReady();
    return refused(reply, SmtpLoginFailure::kRefused);
  }
  if (!Challenge(challenge)) return Cancel(refused(reply, SmtpLoginFailure::kServerUnproven));
  switch (scram.TakeServerFinal(challenge)) {
    case Codec::ScramVerdict::kVerified:
      break;
    case Codec::ScramVerdict::kServerError:
      return Cancel(refused(reply, SmtpLoginFailure::kRefused));
    case Codec::ScramVerdict::kBadSignature:
    case Codec::ScramVerdict::kMalformed:
      return Cancel(refused(reply, SmtpLoginFailure::kServerUnproven));
  }
  // The proof checked: the empty response that ends the exchange.
  reply = SendCommand("\r\n");
  if (reply.Code() != 235) return refused(reply, SmtpLoginFailure::kRefused);
  return Result(reply, 235);
}

CSmtpResult CSmtpSession::LoginWithToken(std::string_view token) {
  Codec::SaslMechanism eMechanism = Codec::SaslMechanism::kNone;
  if (IsExtended()) {
    if (Offers("AUTH", "OAUTHBEARER")) {
      eMechanism = Codec::SaslMechanism::kOAuthBearer;
    } else if (Offers("AUTH", "XOAUTH2")) {
      eMechanism = Codec::SaslMechanism::kXOAuth2;
    }
  }
  if (eMechanism == Codec::SaslMechanism::kNone) {
    m_eLoginFailure = SmtpLoginFailure::kOAuth2NotOffered;
    return {SmtpOutcome::kRefused, -1, {}};
  }
  CSmtpResult reply;
  {
    const Common::CSecret response = Codec::OAuth2InitialResponse(eMechanism, m_strUser, token);
    const std::string prefix = "AUTH " + std::string(Codec::SaslMechanismName(eMechanism)) + " ";
    reply = SendCommand(Codec::Base64SecretLine(prefix, response.View()).View());
  }
  if (reply.Code() == 334) {
    // The error challenge: its status kept, the answer the mechanism asks
    // for sent, and the server's final refusal read.
    std::string json;
    if (Challenge(json)) m_strAuthStatus = Codec::OAuth2ErrorStatus(json);
    reply = SendCommand(Codec::Base64SecretLine({}, Codec::OAuth2ErrorAnswer(eMechanism)).View());
    // A server that keeps asking is told to stop.
    if (reply.Code() == 334) reply = Cancel(reply);
  }
  const CSmtpResult result = Result(reply, 235);
  if (!result.Succeeded()) m_eLoginFailure = SmtpLoginFailure::kOAuth2Refused;
  return result;
}
