// The options that both sending commands take for the mail itself: --smtp,
// --from, --to and --subject, all of them required, and --smtp-user.
#pragma once

#include <string>

#include "CommandLine.h"

struct MailArguments {
  std::string strSmtpHost;
  std::string strSender;
  std::string strRecipient;
  std::string strSubject;
  std::string strSmtpUser;  // empty: no SMTP login
  std::string strTokenCommand;  // --oauth2-token-command (empty: a password)
};

struct CTarvexLibrary;

// Throws CCommandLineError naming the first of them that was not given.
void RequireMailArguments(const ParsedCommandLine& parsed);

// Their values as the library takes them (see ToLibraryText); throws
// CCommandLineError naming the option whose text cannot be converted.
MailArguments ToLibraryMailArguments(const ParsedCommandLine& parsed);

// Gives the library the SMTP login of --smtp-user (its password from
// $TARVEX_SMTP_PASSWORD or asked for, or with --oauth2-token-command the
// token that command prints), or none. False with 'error' when
// there is a user but no password, or the library cannot take a login.
bool SetSmtpLogin(CTarvexLibrary& library, const MailArguments& mail, std::string& error);
