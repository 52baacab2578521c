#include "MailArguments.h"

#include "LibraryText.h"

void RequireMailArguments(const ParsedCommandLine& parsed) {
  parsed.Require("smtp", "HOST[:PORT]");
  parsed.Require("from", "ADDRESS");
  parsed.Require("to", "ADDRESS");
  parsed.Require("subject", "TEXT");
}

MailArguments ToLibraryMailArguments(const ParsedCommandLine& parsed) {
  MailArguments mail;
  mail.strSmtpHost = ToLibraryText("--smtp", parsed.Value("smtp"));
  mail.strSender = ToLibraryText("--from", parsed.Value("from"));
  mail.strRecipient = ToLibraryText("--to", parsed.Value("to"));
  mail.strSubject = ToLibraryText("--subject", parsed.Value("subject"));
  return mail;
}
