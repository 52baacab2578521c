// The dial-up phone book: an INI-style file of entries, each a "[name]"
// section with the keys LocalPhoneNumber, UserName, Password, Domain,
// DialCommand and HangUpCommand (key names ignore ASCII case). The file is
// $TARVEX_PHONEBOOK when set and not empty, else /etc/tarvex/phonebook.ini.
//
// Lines are trimmed of blanks; empty lines and lines starting with ";" or
// "#" are comments. A value is everything after the first "=", trimmed, taken
// byte for byte (no quoting: a password cannot begin or end with a blank).
// The file is read afresh by every call, so each step sees the file as it is.
#pragma once

#include <string>
#include <vector>

namespace Platform {

// The credentials stored for an entry.
struct RasDialParams {
  std::string strEntryName;
  std::string strPhoneNumber;  // filled by the caller from the entry's properties
  std::string strUserName;
  std::string strPassword;
  std::string strDomain;

  RasDialParams() = default;
  RasDialParams(const RasDialParams&) = default;
  RasDialParams& operator=(const RasDialParams&) = default;
  // Overwrites the password's bytes before they are released.
  ~RasDialParams();
  void WipePassword();
};

// The properties of an entry that the dial needs.
struct RasEntryProperties {
  std::string strLocalPhoneNumber;  // exactly as stored, may be empty
  std::vector<std::string> dialCommand;    // program and arguments, never empty
  std::vector<std::string> hangUpCommand;  // empty: hanging up runs nothing
};

// The phone book file in use.
std::string PhoneBookPath();

// The entry names in file order (a name may appear twice; a "[]" section is
// no entry). A missing or unreadable file is an empty phone book.
std::vector<std::string> RasEnumEntries();

// Reads the credentials of the first section called `entryName`. 0 on
// success. The credentials cannot be read (non-zero) when the file cannot be
// read any more or no longer holds the entry, when a line of the section is
// neither a comment nor "key=value" (the section is damaged, so it is not
// known which credentials apply), when UserName, Password or Domain is given
// twice, or when one of them holds a NUL byte (it could not be handed on
// intact). A missing key is an empty value, and whether a password is stored
// is not examined.
int RasGetEntryDialParams(const std::string& entryName, RasDialParams& params);

// Reads the properties of the first section called `entryName`. 0 on
// success. Non-zero when the file or the entry cannot be read, or when the
// entry has no usable dial command: DialCommand missing or blank, quoted
// wrongly (see SplitCommandLine), or naming a program that is not an
// executable file (a name without "/" is looked up on PATH). A HangUpCommand
// that cannot be split leaves the hang-up empty.
int RasGetEntryProperties(const std::string& entryName, RasEntryProperties& properties);

}  // namespace Platform
