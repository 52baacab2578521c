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

  bool LoggedIn() const { return eOutcome == PopOutcome::kLoggedIn; }
  explicit operator bool() const { return LoggedIn(); }
};

