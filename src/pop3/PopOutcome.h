// What a POP3 login came to, told to the layer that shows it: the client
// itself reports nothing.
#pragma once

#include <string>

#include "platform/TlsSession.h"

enum class PopOutcome {
  kLoggedIn,
  kConnectTimedOut,  // no connection, or no greeting within the connection time
  kNoAnswer,         // connected, but the server stayed silent: no greeting within the reply wait
  kUserRefused,      // USER refused, unanswered, or a name that cannot be sent
  kPasswordRefused,  // PASS likewise
  kTlsFailed,        // the TLS the address asks for could not be had
  kCancelled,        // a cancel ended a wait of the connection: nothing to say of the server
  kOAuth2Refused,     // the server refused the OAuth 2.0 token (strAuthStatus: the status it named)
  kOAuth2NotOffered,  // a token to log in with, but the server lists no mechanism for it
  kServerUnproven,    // SCRAM: the server could not prove that it knows the password
};

struct PopLoginOutcome {
  PopLoginOutcome() = default;
  PopLoginOutcome(PopOutcome eWhat, Platform::TlsFailure eTls = Platform::TlsFailure::kNone)
      : eOutcome(eWhat), eTlsFailure(eTls) {}

  PopOutcome eOutcome = PopOutcome::kLoggedIn;
  // Why, for kTlsFailed.
  Platform::TlsFailure eTlsFailure = Platform::TlsFailure::kNone;
  // The server's refusal as it sent it, when it sent one (USER or PASS).
  std::string strReply;
  // kOAuth2Refused: the "status" of the server's error challenge (empty
  // when it named none).
  std::string strAuthStatus;

  bool LoggedIn() const { return eOutcome == PopOutcome::kLoggedIn; }
  explicit operator bool() const { return LoggedIn(); }
};

