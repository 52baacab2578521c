// The POP3 password: from $TARVEX_POP_PASSWORD, or asked for on the
// terminal without echo. Never from the command line, which every user of
// the machine can read.
#pragma once

#include <string>

// False with 'error' when the variable is unset or empty and there is no
// terminal to ask on (or reading it failed).
bool ObtainPopPassword(const std::string& prompt, std::string& password, std::string& error);

// Overwrites the text before it is released.
void WipeSecret(std::string& secret);
