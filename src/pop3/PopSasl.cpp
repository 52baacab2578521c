// POP3 SASL (AUTH with CAPA's SASL list): SCRAM-SHA-256 with the server's
// signature checked, PLAIN, and the OAuth 2.0 mechanisms with the reading
// of a refused token's error challenge. Over TLS only, unless told.
#include <string>

#include "common/AsciiText.h"
#include "codec/OAuth2Sasl.h"
#include "codec/SaslText.h"
#include "codec/ScramClient.h"
#include "common/Secret.h"
#include "pop3/PopClient.h"

namespace {

// RFC 5034: an AUTH command with its initial response at most this long,
// CR LF counted; a longer response waits for the server's empty challenge.
constexpr size_t kMaxAuthLineBytes = 255;

}  // namespace

std::string CPopClient::SaslMechanisms() {
  std::string reply;
  if (!Command("capa\r\n", PopReplyKind::kMultiLine, reply)) return {};
  std::string_view rest(reply);
  // The status line first, then one capability a line.
  rest.remove_prefix(rest.find('\n') == std::string_view::npos ? rest.size() : rest.find('\n') + 1);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > 5 && Common::EqualsIgnoringAsciiCase(line.substr(0, 5), "SASL ")) {
      return std::string(line.substr(5));
    }
  }
  return {};
}

CPopClient::SaslReply CPopClient::SaslSend(std::string_view line, std::string& text) {
  text.clear();
  CPopReplyReader reader(PopReplyKind::kSingleLine);
  if (!Ask(line, reader, nullptr, nullptr)) return SaslReply::kBroken;
  if (reader.Status() == PopReplyStatus::kComplete) return SaslReply::kAccepted;
  if (reader.Status() != PopReplyStatus::kNegative) {
    SetState(PopState::kFailed);
    return SaslReply::kBroken;
  }
  std::string reply = reader.TakeText();
  std::string_view status(reply);
  while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) status.remove_suffix(1);
  if (status == "+" || status.starts_with("+ ")) {
    // A challenge; one that is no base64 cannot be answered.
    if (Codec::DecodeChallenge(status.substr(status.size() > 2 ? 2 : status.size()), text)) {
      return SaslReply::kChallenge;
    }
    return SaslCancel(text);
  }
  text = std::move(reply);
  return SaslReply::kRefused;
}

CPopClient::SaslReply CPopClient::SaslRespond(std::string_view response, std::string& text) {
  const Common::CSecret line = Codec::Base64SecretLine({}, response);
  return SaslSend(line.View(), text);
}

CPopClient::SaslReply CPopClient::SaslCancel(std::string& text) {
  text.clear();
  CPopReplyReader reader(PopReplyKind::kSingleLine);
  if (!Ask("*\r\n", reader, nullptr, nullptr)) return SaslReply::kBroken;
  // The exchange must end here: a server that goes on with it is out of step.
  if (reader.Status() != PopReplyStatus::kNegative || !reader.Text().starts_with("-")) {
    SetState(PopState::kFailed);
    return SaslReply::kBroken;
  }
  text = reader.TakeText();
  return SaslReply::kRefused;
}

CPopClient::SaslReply CPopClient::SaslStart(Codec::SaslMechanism eMechanism, std::string_view response,
                                            std::string& text) {
  const std::string command = "AUTH " + std::string(Codec::SaslMechanismName(eMechanism));
  {
    const Common::CSecret line = Codec::Base64SecretLine(command + " ", response, true);
    if (line.Size() <= kMaxAuthLineBytes) return SaslSend(line.View(), text);
  }
  switch (SaslSend(command + "\r\n", text)) {
    case SaslReply::kAccepted:
      // In before any credential: not a server to trust with one.
      SetState(PopState::kFailed);
      return SaslReply::kBroken;
    case SaslReply::kChallenge:
      // Only the empty challenge asks for the response.
      if (!text.empty()) return SaslCancel(text);
      return SaslRespond(response, text);
    case SaslReply::kRefused:
      return SaslReply::kRefused;
    case SaslReply::kBroken:
      break;
  }
  return SaslReply::kBroken;
}

PopLoginOutcome CPopClient::LogInWithPassword(const std::string& user, std::string_view password) {
  if (m_eSecurity == Common::ServerSecurity::kPlain && !m_bSaslOnPlaintext) {
    return LogInWithUserAndPass(user, password);
  }
  const std::string offered = SaslMechanisms();
  if (!IsConnected()) return {PopOutcome::kUserRefused};
  Codec::SaslMechanism eMechanism = Codec::ChoosePasswordMechanism(offered);
  if (eMechanism == Codec::SaslMechanism::kScramSha256) {
    bool bFallBack = false;
    PopLoginOutcome outcome = LogInWithScram(user, password, bFallBack);
    if (!bFallBack) return outcome;
    if (!Codec::OffersMechanism(offered, Codec::SaslMechanism::kPlain)) return LogInWithUserAndPass(user, password);
    eMechanism = Codec::SaslMechanism::kPlain;
  }
  if (eMechanism == Codec::SaslMechanism::kPlain) return LogInWithPlain(user, password);
  return LogInWithUserAndPass(user, password);
}

PopLoginOutcome CPopClient::LogInWithPlain(const std::string& user, std::string_view password) {
  Common::CSecret credentials;
  credentials.Reserve(user.size() + password.size() + 2);
  credentials.Append('\0');
  credentials.Append(user);
  credentials.Append('\0');
  credentials.Append(password);
  std::string text;
  switch (SaslStart(Codec::SaslMechanism::kPlain, credentials.View(), text)) {
    case SaslReply::kAccepted:
      SetState(PopState::kTransaction);
      return {};
    case SaslReply::kChallenge:
      // PLAIN has nothing more to say.
      SaslCancel(text);
      break;
    case SaslReply::kRefused:
    case SaslReply::kBroken:
      break;
  }
  PopLoginOutcome outcome(PopOutcome::kPasswordRefused);
  outcome.strReply = std::move(text);
  return outcome;
}

PopLoginOutcome CPopClient::LogInWithScram(const std::string& user, std::string_view password, bool& bFallBack) {
  bFallBack = false;
  Codec::CScramSha256Client scram(user, password, m_strScramNonce);
  std::string text;
  const auto refused = [&](PopOutcome eWhat) {
    PopLoginOutcome outcome(eWhat);
    outcome.strReply = std::move(text);
    return outcome;
  };
  SaslReply reply = SaslStart(Codec::SaslMechanism::kScramSha256, scram.ClientFirst(), text);
  if (reply == SaslReply::kRefused) bFallBack = IsConnected() && text.starts_with("-");
  if (reply != SaslReply::kChallenge) return refused(PopOutcome::kPasswordRefused);
  if (!scram.TakeServerFirst(text)) {
    SaslCancel(text);
    return refused(PopOutcome::kServerUnproven);
  }
  reply = SaslRespond(scram.ClientFinal(), text);
  if (reply == SaslReply::kRefused) bFallBack = IsConnected() && text.starts_with("-");
  if (reply == SaslReply::kAccepted) {
    // In without the server's proof: it may not be the server we meant.
    SetState(PopState::kFailed);
    return {PopOutcome::kServerUnproven};
  }
  if (reply != SaslReply::kChallenge) return refused(PopOutcome::kPasswordRefused);
  switch (scram.TakeServerFinal(text)) {
    case Codec::ScramVerdict::kVerified:
      break;
    case Codec::ScramVerdict::kServerError:
      SaslCancel(text);
      return refused(PopOutcome::kPasswordRefused);
    case Codec::ScramVerdict::kBadSignature:
    case Codec::ScramVerdict::kMalformed:
      SaslCancel(text);
      return refused(PopOutcome::kServerUnproven);
  }
  // The proof checked: the empty response that ends the exchange.
  reply = SaslRespond({}, text);
  if (reply != SaslReply::kAccepted) return refused(PopOutcome::kPasswordRefused);
  SetState(PopState::kTransaction);
  return {};
}

PopLoginOutcome CPopClient::LogInWithToken(const std::string& user, std::string_view token) {
  const std::string offered = SaslMechanisms();
  if (!IsConnected()) return {PopOutcome::kUserRefused};
  const Codec::SaslMechanism eMechanism = Codec::ChooseTokenMechanism(offered);
  if (eMechanism == Codec::SaslMechanism::kNone) return {PopOutcome::kOAuth2NotOffered};
  std::string text;
  SaslReply reply;
  {
    const Common::CSecret response = Codec::OAuth2InitialResponse(eMechanism, user, token);
    reply = SaslStart(eMechanism, response.View(), text);
  }
  if (reply == SaslReply::kAccepted) {
    SetState(PopState::kTransaction);
    return {};
  }
  PopLoginOutcome outcome(PopOutcome::kOAuth2Refused);
  if (reply == SaslReply::kChallenge) {
    // The error challenge: its status kept, the answer the mechanism asks
    // for sent, and the server's final refusal read.
    outcome.strAuthStatus = Codec::OAuth2ErrorStatus(text);
    reply = SaslRespond(Codec::OAuth2ErrorAnswer(eMechanism), text);
    if (reply == SaslReply::kChallenge) SaslCancel(text);
  }
  if (reply == SaslReply::kAccepted) {
    // Accepted after all: nothing to refuse.
    SetState(PopState::kTransaction);
    return {};
  }
  if (text.starts_with("-")) outcome.strReply = std::move(text);
  return outcome;
}
