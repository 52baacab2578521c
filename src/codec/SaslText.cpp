// Mechanism names and choice, saslnames, challenge decoding and the lines
// that carry credentials.
#include "codec/SaslText.h"

#include "codec/Base64.h"
#include "common/AsciiText.h"

namespace Codec {

namespace {

// A challenge is base64 and nothing else.
constexpr Base64Rules kChallengeRules("", true);

}  // namespace

std::string_view SaslMechanismName(SaslMechanism eMechanism) {
  switch (eMechanism) {
    case SaslMechanism::kNone:
      return {};
    case SaslMechanism::kScramSha256:
      return "SCRAM-SHA-256";
    case SaslMechanism::kPlain:
      return "PLAIN";
    case SaslMechanism::kXOAuth2:
      return "XOAUTH2";
    case SaslMechanism::kOAuthBearer:
      return "OAUTHBEARER";
  }
  return {};
}

bool OffersMechanism(std::string_view offered, SaslMechanism eMechanism) {
  const std::string_view name = SaslMechanismName(eMechanism);
  // kNone has no name, so it is never reported as offered.
  if (name.empty()) return false;
  while (!offered.empty()) {
    const size_t from = offered.find_first_not_of(" \t");
    if (from == std::string_view::npos) break;
    offered.remove_prefix(from);
    const size_t end = offered.find_first_of(" \t");
    // Whole words are compared, so "PLAIN" is not found in "PLAINTEXT". For the last word 'end' is
    // npos and substr takes all that is left.
    if (Common::EqualsIgnoringAsciiCase(offered.substr(0, end), name)) return true;
    if (end == std::string_view::npos) break;
    offered.remove_prefix(end);
  }
  return false;
}

SaslMechanism ChooseTokenMechanism(std::string_view offered) {
  // The order of this list is the preference; the order in which the server names them does not
  // matter.
  for (SaslMechanism e : {SaslMechanism::kOAuthBearer, SaslMechanism::kXOAuth2}) {
    if (OffersMechanism(offered, e)) return e;
  }
  return SaslMechanism::kNone;
}

SaslMechanism ChoosePasswordMechanism(std::string_view offered) {
  for (SaslMechanism e : {SaslMechanism::kScramSha256, SaslMechanism::kPlain}) {
    if (OffersMechanism(offered, e)) return e;
  }
  return SaslMechanism::kNone;
}

std::string SaslName(std::string_view user) {
  std::string name;
  name.reserve(user.size());
  // One pass over the input, so the "=" of an escape just written is not escaped again: "a,b=c"
  // becomes "a=2Cb=3Dc".
  for (const char c : user) {
    if (c == ',') {
      name += "=2C";
    } else if (c == '=') {
      name += "=3D";
    } else {
      name += c;
    }
  }
  return name;
}

bool DecodeChallenge(std::string_view base64, std::string& decoded) {
  // The decoder appends, so what an earlier challenge left must go first, and it goes even when
  // the length test refuses the input.
  decoded.clear();
  if (base64.size() % 4 != 0) return false;
  return AppendBase64Decoded(decoded, base64, kChallengeRules) == DecodeEnd::kComplete;
}

Common::CSecret Base64SecretLine(std::string_view prefix, std::string_view value, bool bEmptyAsEqual) {
  Common::CSecret line;
  const size_t encoded = Base64EncodedLength(value.size());
  // One byte is kept for the "=" of an empty value, and two for CR LF.
  line.Reserve(prefix.size() + (encoded == 0 ? 1 : encoded) + 2);
  line.Append(prefix);
  if (value.empty() && bEmptyAsEqual) {
    line.Append('=');
  } else {
    // The base64 is written straight into the secret's own space, with no ordinary string in
    // between; Commit then takes the count the encoder returned. An empty value without
    // 'bEmptyAsEqual' also comes here and leaves just the prefix and the line end.
    line.Commit(EncodeBase64(value, line.AppendSpace(encoded)));
  }
  line.Append("\r\n");
  return line;
}

}  // namespace Codec
