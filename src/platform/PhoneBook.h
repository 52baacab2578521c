// The dial-up phone book the system keeps: its entries, their stored
// credentials and the properties the dial needs. The POSIX phone book is a
// file in the format of common/PhoneBookText.h, $TARVEX_PHONEBOOK when set
// and not empty, else /etc/tarvex/phonebook.ini; it is read afresh by every
// call, so each step sees the file as it is.
//
// The functions are not called RasEnumEntries and so on: the Win32 RAS
// headers define those names as macros, and a Win32 phone book is built on
// the functions they name.
#pragma once

#include <string>
#include <vector>

#include "common/PhoneBookText.h"

namespace Platform {

using Common::RasDialParams;
using Common::RasEntryProperties;

// The phone book file in use.
std::string PhoneBookPath();

// The entry names in file order (a name may appear twice; a "[]" section is
// no entry). A missing or unreadable file is an empty phone book.
std::vector<std::string> ListPhoneBookEntries();

// Reads the credentials of the first section called `entryName`. 0 on
// success; non-zero (a Common::kPhoneBook... code) when the file cannot be
// read any more, or for the reasons of CPhoneBookText::GetDialParams.
int ReadEntryDialParams(const std::string& entryName, RasDialParams& params);

// Reads the properties of the first section called `entryName`. 0 on
// success. Non-zero when the file or the entry cannot be read, or when the
// entry has no usable dial command: DialCommand missing or blank, quoted
// wrongly (see Common::SplitCommandLine), or naming a program that is not an
// executable file (a name without "/" is looked up on PATH). A HangUpCommand
// that cannot be split leaves the hang-up empty.
int ReadEntryProperties(const std::string& entryName, RasEntryProperties& properties);

}  // namespace Platform
