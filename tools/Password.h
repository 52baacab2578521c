// The POP3 password: from $TARVEX_POP_PASSWORD, or asked for on the
// terminal without echo. Never from the command line, which every user of
// the machine can read.
#pragma once

#include <string>

// False with 'error' when the variable is unset or empty and there is no
// terminal to ask on (or reading it failed).
bool ObtainPopPassword(const std::string& prompt, std::string& password, std::string& error);

// The password for USER at HOST (both as the library takes them), asked for
// with ObtainPopPassword and made ready for the library like any other text.
// False with 'error' when there is none or it cannot be represented in
// Shift_JIS; the typed text is wiped either way.
bool ObtainLibraryPopPassword(const std::string& user, const std::string& host, std::string& password,
                              std::string& error);

// The SMTP password for USER at HOST, the same way from $TARVEX_SMTP_PASSWORD
// or the terminal.
bool ObtainLibrarySmtpPassword(const std::string& user, const std::string& host, std::string& password,
                               std::string& error);

// Overwrites the text before it is released.
void WipeSecret(std::string& secret);
