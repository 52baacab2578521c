// --oauth2-token-command CMD: the OAuth 2.0 access token is the output of a
// command the user names (the way mail tools run a "passwordeval"), never
// text on our own command line, which every user of the machine can read.
#pragma once

#include <string>

// Runs 'command' (split into arguments, started without a shell, stdin
// closed) and takes its standard output, without the line end after it, as
// the token. False with 'error' when the command cannot be split or started,
// fails, or prints no token (or more than one line of one). The error never
// holds the output.
bool ObtainTokenFromCommand(const std::string& command, std::string& token, std::string& error);
