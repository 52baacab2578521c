// The SMTP user and password the host set with SetSmtpCredentials, and how
// the sending exports put them and an address's security on a session.
#pragma once

#include <string>

#include "common/ServerAddress.h"

class CDlgMsg;
class CSmtpSession;

// Readies 'session' for 'endpoint': its security and the credentials. False,
// with a status line and before anything is sent, when credentials would go
// over a plaintext connection (unless TARVEX_ALLOW_PLAINTEXT_AUTH=1).
bool PrepareSmtpSession(CSmtpSession& session, const Common::ServerEndpoint& endpoint, CDlgMsg& window);
