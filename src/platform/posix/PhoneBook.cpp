// POSIX phone book: the INI file ($TARVEX_PHONEBOOK or /etc/tarvex/phonebook.ini) read afresh by every call.
#include "platform/PhoneBook.h"

#include <cstdlib>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace Platform {

namespace {

constexpr const char* kDefaultPhoneBook = "/etc/tarvex/phonebook.ini";

// The file's sections, or null when it cannot be read. The raw text (it
// holds the passwords) is wiped as soon as it is parsed.
std::unique_ptr<Common::CPhoneBookText> ReadPhoneBook() {
  std::string text;
  if (!ReadWholeFile(PhoneBookPath(), text)) return nullptr;
  auto book = std::make_unique<Common::CPhoneBookText>(text);
  Common::WipeString(text);
  return book;
}

}  // namespace

std::string PhoneBookPath() {
  const char* path = std::getenv("TARVEX_PHONEBOOK");
  // A variable that is set but empty counts as not set.
  if (path != nullptr && *path != '\0') return path;
  return kDefaultPhoneBook;
}

std::vector<std::string> ListPhoneBookEntries() {
  const auto book = ReadPhoneBook();
  return book ? book->EntryNames() : std::vector<std::string>();
}

int ReadEntryDialParams(const std::string& entryName, RasDialParams& params) {
  const auto book = ReadPhoneBook();
  if (!book) return Common::kPhoneBookCannotRead;
  return book->GetDialParams(entryName, params);
}

int ReadEntryProperties(const std::string& entryName, RasEntryProperties& properties) {
  const auto book = ReadPhoneBook();
  if (!book) return Common::kPhoneBookCannotRead;
  // Filled in first, so that the caller's properties stay as they were on any error.
  RasEntryProperties read;
  const int error = book->GetEntryProperties(entryName, read);
  if (error != 0) return error;
  std::string program;
  // Only checks that the command can be found, so a missing one shows before dialling; the path is
  // dropped and RunProcess searches again.
  if (!FindProgram(read.dialCommand[0], program)) return Common::kPhoneBookNoDialCommand;
  properties = std::move(read);
  return 0;
}

}  // namespace Platform
