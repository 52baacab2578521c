// The OAuth 2.0 token the host set with SetOAuth2Token, its provider of new
// tokens, and the checks every login makes before a token may be sent.
#pragma once

#include <string>

#include "common/ServerAddress.h"
#include "common/TokenSource.h"

class CDlgMsg;

// The jobs' token source: the host's token, refreshed through its provider.
Common::IOAuth2TokenSource& HostOAuth2Tokens();
bool HasOAuth2Token();
// False, with a status line and before anything is sent, when a token is
// set but 'user' is empty, or the endpoint is plaintext (unless
// TARVEX_ALLOW_PLAINTEXT_AUTH=1). True also when no token is set.
bool OAuth2LoginAllowed(const std::string& user, const Common::ServerEndpoint& endpoint, CDlgMsg& window);
// TARVEX_ALLOW_PLAINTEXT_AUTH=1: credentials may go over a plaintext
// connection (for tests).
bool PlaintextAuthAllowed();
