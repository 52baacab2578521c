// Dialling the first entry of the phone book, and the handle the last dial
// left.
#pragma once

#include "dialup/RasConnection.h"

class CDlgMsg;

// The handle of the last dial, or null: the closing sequence hangs it up,
// the next dial releases it. Defined with the library's other globals, in
// their order (api/Globals.cpp).
extern HRASCONN g_rasConn;

// Releases the handle left in g_rasConn, without hanging up, when the
// library is unloaded. Its one instance is defined before every other
// global, so it goes last.
struct CRasConnectionReleaser {
  CRasConnectionReleaser() = default;
  CRasConnectionReleaser(const CRasConnectionReleaser&) = delete;
  CRasConnectionReleaser& operator=(const CRasConnectionReleaser&) = delete;
  ~CRasConnectionReleaser();
};

// Releases g_rasConn, dials the first phone-book entry with its stored
// credentials and local number, and waits until the connection is up or the
// dial has failed. Each step is reported as a status line on 'window'.
// Returns 1 when the connection is up, else 0. A handle left by a failed
// dial stays in g_rasConn for the closing sequence's hang-up.
int DialFirstEntry(CDlgMsg& window);
