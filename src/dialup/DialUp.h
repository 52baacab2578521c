// Dialling the first entry of the phone book.
#pragma once

// Clears g_rasConn, dials the first phone-book entry with its stored
// credentials and local number, and waits until the connection is up or the
// dial has failed. Each step is reported as a status line. Returns 1 when the
// connection is up, else 0. A handle left by a failed dial stays in
// g_rasConn for the closing sequence's hang-up.
int DialFirstEntry();
