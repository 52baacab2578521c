// The handle of a dial-up connection, dialling it and hanging it up.
#pragma once

#include <string>
#include <vector>

#include "platform/PhoneBook.h"
#include "platform/Process.h"

// What a dial leaves behind: all the hang-up needs, and why the dial failed.
struct CRasConnection {
  std::string m_strEntryName;
  std::vector<std::string> m_hangUpCommand;  // empty: nothing to run
  // The entry's values for the hang-up command: the dial's environment
  // without the password, which hanging up never needs.
  Platform::EnvironmentValues m_environment;
  // The text shown for a failed dial.
  std::string m_strErrorText;
};
using HRASCONN = CRasConnection*;

// Names of the variables that carry an entry's values to its commands. The
// values never appear on a command line.
inline constexpr const char* kDialEnvEntry = "TARVEX_DIAL_ENTRY";
inline constexpr const char* kDialEnvNumber = "TARVEX_DIAL_NUMBER";
inline constexpr const char* kDialEnvUser = "TARVEX_DIAL_USER";
inline constexpr const char* kDialEnvPassword = "TARVEX_DIAL_PASSWORD";
inline constexpr const char* kDialEnvDomain = "TARVEX_DIAL_DOMAIN";

// Runs the entry's dial command with the dial parameters in its environment
// and waits for it to end. A new handle goes into *connection whether the
// dial succeeds or not (the caller must have released the previous one).
// 0 when the command exited with status 0, else non-zero; the handle then
// holds the text that RasGetErrorString gives.
int RasDial(const Platform::RasDialParams& params, const Platform::RasEntryProperties& properties,
            HRASCONN* connection);

// The text for a failed dial, ready to be shown (code page 932, never
// holding the password that was dialled with).
std::string RasGetErrorString(HRASCONN connection);

// Runs the hang-up command and waits for it; 0 when it succeeded or there is
// nothing to run, non-zero otherwise (callers ignore the result). The handle
// stays valid and may be hung up again.
int RasHangUp(HRASCONN connection);

// Frees a handle without hanging up (null is fine). Done by the next dial
// and, for the handle left in g_rasConn, when the library is unloaded.
void RasReleaseConnection(HRASCONN connection);
