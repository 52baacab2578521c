// The pieces of SASL text that every mechanism shares: the mechanisms we
// know and the pick among those a server offers, a user name as a SASL
// "saslname", strict base64 for challenges, and a line carrying a
// credential made at its size in a secret.
#pragma once

#include <string>
#include <string_view>

#include "common/Secret.h"

namespace Codec {

enum class SaslMechanism { kNone, kScramSha256, kPlain, kXOAuth2, kOAuthBearer };

// The mechanism's name as servers list it ("SCRAM-SHA-256").
std::string_view SaslMechanismName(SaslMechanism eMechanism);
// Whether 'offered' (names separated by blanks, any case: a CAPA SASL line's
// or an EHLO AUTH line's arguments) lists 'eMechanism'.
bool OffersMechanism(std::string_view offered, SaslMechanism eMechanism);
// The best of 'offered' for a token (OAUTHBEARER, then XOAUTH2) or for a
// password (SCRAM-SHA-256, then PLAIN); kNone when it lists none of them.
SaslMechanism ChooseTokenMechanism(std::string_view offered);
SaslMechanism ChoosePasswordMechanism(std::string_view offered);

// A user name as SCRAM and OAUTHBEARER write it: "," as "=2C", "=" as "=3D".
std::string SaslName(std::string_view user);

// Decodes a challenge's base64: false for a byte outside the alphabet or
// unfinished padding (a challenge is one encoding, nothing else).
bool DecodeChallenge(std::string_view base64, std::string& decoded);

// 'prefix', 'value' in base64 ("=" for an empty value when 'bEmptyAsEqual',
// the way POP3 writes an empty initial response), and CR LF, in a secret at
// its final size so that no other copy of the credential is made.
Common::CSecret Base64SecretLine(std::string_view prefix, std::string_view value, bool bEmptyAsEqual = false);

}  // namespace Codec
