// The texts of the OAuth 2.0 mechanisms: the initial responses of XOAUTH2
// and OAUTHBEARER (RFC 7628) that carry the bearer token, the answer to a
// server's error challenge, and the status that challenge's JSON names.
#pragma once

#include <string>
#include <string_view>

#include "codec/SaslText.h"
#include "common/Secret.h"

namespace Codec {

// The initial response (before base64) of 'eMechanism', kXOAuth2 or
// kOAuthBearer, in a secret: it holds the token.
Common::CSecret OAuth2InitialResponse(SaslMechanism eMechanism, std::string_view user, std::string_view token);
// What the client answers to an error challenge before the server's final
// refusal: nothing for XOAUTH2, a single 0x01 for OAUTHBEARER.
std::string_view OAuth2ErrorAnswer(SaslMechanism eMechanism);
// The "status" member of the error challenge's JSON object ('json', already
// decoded from base64): "invalid_token" of {"status":"invalid_token",...}.
// Empty when there is none, it is no string, or the text is no JSON object.
std::string OAuth2ErrorStatus(std::string_view json);

}  // namespace Codec
