// The handle of a dial-up connection, dialling it and hanging it up, over
// the dialer in use (the system's, or one a test installs).
#pragma once

#include <string>

#include "platform/Dialer.h"

using HRASCONN = Platform::IDialConnection*;

// The dialer DialFirstEntry and the functions below use. Null goes back to
// the system's (Platform::SystemDialer).
Platform::IDialer& ActiveDialer();
void SetDialerForTesting(Platform::IDialer* dialer);

// Dials with the active dialer and waits until the connection is up or the
// dial has failed. A new handle goes into *connection whether the dial
// succeeds or not (the caller must have released the previous one; it stays
// null only when the system gave no handle). 0 when the connection is up,
// else non-zero; RasGetErrorString then tells why.
int RasDial(const Platform::RasDialParams& params, const Platform::RasEntryProperties& properties,
            HRASCONN* connection);

// The text for a failed dial, ready to be shown (code page 932, never
// holding the password that was dialled with).
std::string RasGetErrorString(HRASCONN connection);

// Hangs up and waits for it; 0 when it succeeded or there is nothing to
// hang up, non-zero otherwise (callers ignore the result). The handle stays
// valid and may be hung up again.
int RasHangUp(HRASCONN connection);

// Frees a handle without hanging up (null is fine). Done by the next dial
// and, for the handle left in g_rasConn, when the library is unloaded.
void RasReleaseConnection(HRASCONN connection);
