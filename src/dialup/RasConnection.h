// The handle of a dial-up connection, and hanging it up.
#pragma once

struct CRasConnection;
using HRASCONN = CRasConnection*;

// Hangs the connection up; the result is ignored by every caller. The handle
// stays valid (and is released by the next dial).
int RasHangUp(HRASCONN connection);
