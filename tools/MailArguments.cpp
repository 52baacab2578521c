/*
 * Checks the mail options, converts them for the library and sets up the SMTP login.
 * RequireMailArguments belongs before ToLibraryMailArguments, which reads the four required values
 * without asking whether they were given. SetSmtpLogin then works from the converted strings; it
 * reports failure by its return value and 'error', while the other two throw.
 */
#include "MailArguments.h"

#include "LibraryText.h"
#include "Password.h"
#include "TarvexLibrary.h"
#include "TokenCommand.h"

void RequireMailArguments(const ParsedCommandLine& parsed) {
  parsed.Require("smtp", "HOST[:PORT]");
  parsed.Require("from", "ADDRESS");
  parsed.Require("to", "ADDRESS");
  parsed.Require("subject", "TEXT");
}

MailArguments ToLibraryMailArguments(const ParsedCommandLine& parsed) {
  MailArguments mail;
  mail.strSmtpHost = ToLibraryAddress("--smtp", parsed.Value("smtp"));
  mail.strSender = ToLibraryText("--from", parsed.Value("from"));
  mail.strRecipient = ToLibraryText("--to", parsed.Value("to"));
  mail.strSubject = ToLibraryText("--subject", parsed.Value("subject"));
  if (parsed.Has("smtp-user")) mail.strSmtpUser = ToLibraryText("--smtp-user", parsed.Value("smtp-user"));
  // Stays unconverted: the command is run on this side and is not passed to the library.
  if (parsed.Has("oauth2-token-command")) mail.strTokenCommand = parsed.Value("oauth2-token-command");
  return mail;
}

bool SetSmtpLogin(CTarvexLibrary& library, const MailArguments& mail, std::string& error) {
  if (!mail.strTokenCommand.empty()) {
    if (mail.strSmtpUser.empty()) {
      error = "--oauth2-token-command needs --smtp-user";
      return false;
    }
    // Tested before the command runs, so that no token is fetched that the library could not take.
    if (library.setSmtpCredentials == nullptr || library.setOAuth2Token == nullptr) {
      error = "--oauth2-token-command: this library cannot log in with a token";
      return false;
    }
    std::string token;
    if (!ObtainTokenFromCommand(mail.strTokenCommand, token, error)) return false;
    library.setSmtpCredentials(mail.strSmtpUser.c_str(), "");
    library.setOAuth2Token(token.c_str());
    WipeSecret(token);
    return true;
  }
  if (mail.strSmtpUser.empty()) {
    // No login was asked for, so a library without this function is no error here.
    if (library.setSmtpCredentials != nullptr) library.setSmtpCredentials("", "");
    return true;
  }
  if (library.setSmtpCredentials == nullptr) {
    error = "--smtp-user: this library cannot log in to SMTP servers";
    return false;
  }
  std::string password;
  if (!ObtainLibrarySmtpPassword(mail.strSmtpUser, mail.strSmtpHost, password, error)) return false;
  library.setSmtpCredentials(mail.strSmtpUser.c_str(), password.c_str());
  WipeSecret(password);
  return true;
}
