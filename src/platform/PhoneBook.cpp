/*
 * Parses an ini-style text into named sections and hands out entry names, credentials and dial
 * commands from them. Each reader fills its own PhoneBookContents through ReadPhoneBook, looks up
 * what it needs and lets the destructor wipe the values, so no parsed state is shared between
 * calls. The two getters build their result in a local object and write to the caller's only after
 * the checks have passed; a non-zero return leaves the caller's object as it was.
 */
#include "platform/PhoneBook.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace Platform {

namespace {

constexpr const char* kDefaultPhoneBook = "/etc/tarvex/phonebook.ini";

// Returns a view into the same characters, so the text behind it must outlive the result.
// Stripping "\r" lets CRLF files read like plain ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void Wipe(std::string& s) {
  // Writes through a volatile pointer must be carried out; plain ones could be dropped, as the
  // string is cleared right after.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

struct KeyValue {
  std::string strKey;
  std::string strValue;
};

struct Section {
  std::string strName;
  std::vector<KeyValue> values;
  bool bDamaged = false;  // holds a line that is neither comment nor key=value

  // The first value of the key, if any; `count` tells how often it appears.
  std::optional<std::string> Find(std::string_view key, int* count = nullptr) const {
    std::optional<std::string> found;
    int n = 0;
    // Runs on after the first hit so that duplicates are counted: "Password=a" and "password=b"
    // give "a" and a count of 2.
    for (const KeyValue& kv : values) {
      if (!Common::EqualsIgnoringAsciiCase(kv.strKey, key)) continue;
      if (!found) found = kv.strValue;
      ++n;
    }
    if (count != nullptr) *count = n;
    return found;
  }
};

// The sections of the file as read. Their values (passwords among them)
// are wiped when it goes, whichever way the reader leaves.
struct PhoneBookContents {
  std::vector<Section> sections;

  PhoneBookContents() = default;
  PhoneBookContents(const PhoneBookContents&) = delete;
  PhoneBookContents& operator=(const PhoneBookContents&) = delete;
  ~PhoneBookContents() {
    for (Section& s : sections)
      for (KeyValue& kv : s.values) Wipe(kv.strValue);
  }
};

// Reads the file into its sections, in file order. False when it cannot be
// read.
bool ReadPhoneBook(PhoneBookContents& book) {
  std::vector<Section>& sections = book.sections;
  sections.clear();
  std::string text;
  if (!ReadWholeFile(PhoneBookPath(), text)) return false;
  Section* current = nullptr;
  size_t pos = 0;
  // With "<=" a last line without a newline is read too, and so is an empty one at size(), where
  // substr is still allowed.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" also ends in "[" and stops here, so a line that gets past has at least two
      // characters and size() - 2 cannot wrap.
      if (line.back() != ']') {
        // Not a section header; it damages the section it is in.
        if (current != nullptr) current->bDamaged = true;
        continue;
      }
      sections.push_back(Section{std::string(Trim(line.substr(1, line.size() - 2))), {}, false});
      // Set anew after each push_back, because growing the vector may move the sections.
      current = &sections.back();
      continue;
    }
    if (current == nullptr) continue;  // before the first section
    const size_t eq = line.find('=');
    // A line without "=" and one like "=x" both give an empty key and damage the section.
    const std::string_view key = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(0, eq));
    if (key.empty()) {
      current->bDamaged = true;
      continue;
    }
    // Only the first "=" splits the line: "Password=a=b" stores "a=b".
    current->values.push_back(KeyValue{std::string(key), std::string(Trim(line.substr(eq + 1)))});
  }
  Wipe(text);
  return true;
}

// Names must match exactly, case included, unlike keys; of two equal names the first wins. The
// pointer holds only while `sections` is unchanged.
const Section* FindSection(const std::vector<Section>& sections, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const Section& s : sections)
    if (s.strName == name) return &s;
  return nullptr;
}

// Returns 0 and the credential, or non-zero when it is given twice or holds
// a NUL byte.
int ReadCredential(const Section& section, std::string_view key, std::string& value) {
  int count = 0;
  std::optional<std::string> found = section.Find(key, &count);
  if (count > 1) return 1;
  // A missing key is no error; it reads as an empty value.
  value = found.value_or(std::string());
  // Find returned a copy outside the book, which the book's destructor does not reach.
  if (found) Wipe(*found);
  return value.find('\0') == std::string::npos ? 0 : 1;
}

constexpr int kErrorCannotRead = 1;
constexpr int kErrorNoEntry = 2;
constexpr int kErrorDamaged = 3;
constexpr int kErrorBadCredential = 4;
constexpr int kErrorNoDialCommand = 5;

}  // namespace

RasDialParams::~RasDialParams() { WipePassword(); }

void RasDialParams::WipePassword() { Wipe(strPassword); }

std::string PhoneBookPath() {
  const char* path = std::getenv("TARVEX_PHONEBOOK");
  if (path != nullptr && *path != '\0') return path;
  return kDefaultPhoneBook;
}

std::vector<std::string> RasEnumEntries() {
  PhoneBookContents book;
  std::vector<std::string> names;
  if (!ReadPhoneBook(book)) return names;
  for (const Section& s : book.sections)
    if (!s.strName.empty()) names.push_back(s.strName);
  return names;
}

int RasGetEntryDialParams(const std::string& entryName, RasDialParams& params) {
  PhoneBookContents book;
  if (!ReadPhoneBook(book)) return kErrorCannotRead;
  const Section* section = FindSection(book.sections, entryName);
  if (section == nullptr) return kErrorNoEntry;
  // Only the credentials are refused for a damaged section; RasGetEntryProperties does not test
  // the flag.
  if (section->bDamaged) return kErrorDamaged;
  RasDialParams read;
  read.strEntryName = entryName;
  if (ReadCredential(*section, "UserName", read.strUserName) != 0 ||
      ReadCredential(*section, "Password", read.strPassword) != 0 ||
      ReadCredential(*section, "Domain", read.strDomain) != 0)
    return kErrorBadCredential;
  params.strEntryName = read.strEntryName;
  params.strUserName = read.strUserName;
  // Must come before the assignment, which may release the old buffer with the former password
  // still in it.
  params.WipePassword();
  params.strPassword = read.strPassword;
  params.strDomain = read.strDomain;
  return 0;
}

int RasGetEntryProperties(const std::string& entryName, RasEntryProperties& properties) {
  PhoneBookContents book;
  if (!ReadPhoneBook(book)) return kErrorCannotRead;
  const Section* section = FindSection(book.sections, entryName);
  if (section == nullptr) return kErrorNoEntry;
  RasEntryProperties read;
  read.strLocalPhoneNumber = section->Find("LocalPhoneNumber").value_or(std::string());
  std::string program;
  // A missing DialCommand becomes an empty command line. The emptiness test has to precede
  // dialCommand[0]; `program` only receives the path found and is not used further.
  if (!SplitCommandLine(section->Find("DialCommand").value_or(std::string()), read.dialCommand) ||
      read.dialCommand.empty() || !FindExecutable(read.dialCommand[0], program))
    return kErrorNoDialCommand;
  if (!SplitCommandLine(section->Find("HangUpCommand").value_or(std::string()), read.hangUpCommand))
    read.hangUpCommand.clear();
  properties = std::move(read);
  return 0;
}

}  // namespace Platform
