// The options that both sending commands take for the mail itself: --smtp,
// --from, --to and --subject, all of them required.
#pragma once

#include <string>

#include "CommandLine.h"

struct MailArguments {
  std::string strSmtpHost;
  std::string strSender;
  std::string strRecipient;
  std::string strSubject;
};

// Throws CCommandLineError naming the first of them that was not given.
void RequireMailArguments(const ParsedCommandLine& parsed);

// Their values as the library takes them (see ToLibraryText); throws
// CCommandLineError naming the option whose text cannot be converted.
MailArguments ToLibraryMailArguments(const ParsedCommandLine& parsed);
