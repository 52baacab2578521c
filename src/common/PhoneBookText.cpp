// CPhoneBookText: the phone book's INI text parsed into entries, credentials wiped when they are let go.
#include "common/PhoneBookText.h"

#include <optional>

#include "common/AsciiText.h"
#include "common/CommandLine.h"

namespace Common {

namespace {

// Dropping "\r" lets files with CR LF line ends parse the same way.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

void WipeString(std::string& text) {
  // Writing through volatile keeps the compiler from removing stores to bytes that are not read
  // again.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

RasDialParams::~RasDialParams() { WipePassword(); }

void RasDialParams::WipePassword() { WipeString(strPassword); }

CPhoneBookText::CPhoneBookText(std::string_view text) {
  Section* current = nullptr;
  size_t pos = 0;
  // With pos equal to the size, one more empty line is read and skipped, and pos then moves past
  // the end.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" fails here too, so the size is at least 2 where 2 is subtracted below.
      if (line.back() != ']') {
        // Not a section header; it damages the section it is in.
        if (current != nullptr) current->bDamaged = true;
        continue;
      }
      m_sections.push_back(Section{std::string(Trim(line.substr(1, line.size() - 2))), {}, false});
      // push_back may move the sections, so current has to be taken afresh after each one.
      current = &m_sections.back();
      continue;
    }
    if (current == nullptr) continue;  // before the first section
    const size_t eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(0, eq));
    if (key.empty()) {
      current->bDamaged = true;
      continue;
    }
    current->values.push_back(KeyValue{std::string(key), std::string(Trim(line.substr(eq + 1)))});
  }
}

CPhoneBookText::~CPhoneBookText() {
  for (Section& s : m_sections)
    for (KeyValue& kv : s.values) WipeString(kv.strValue);
}

std::vector<std::string> CPhoneBookText::EntryNames() const {
  std::vector<std::string> names;
  for (const Section& s : m_sections)
    if (!s.strName.empty()) names.push_back(s.strName);
  return names;
}

const CPhoneBookText::Section* CPhoneBookText::FindSection(const std::string& name) const {
  if (name.empty()) return nullptr;
  // Section names compare exactly, case included, unlike the keys.
  for (const Section& s : m_sections)
    if (s.strName == name) return &s;
  return nullptr;
}

namespace {

// The first value of the key, if any; `count` tells how often it appears.
template <typename Values>
std::optional<std::string> FindValue(const Values& values, std::string_view key, int* count = nullptr) {
  std::optional<std::string> found;
  int n = 0;
  for (const auto& kv : values) {
    if (!EqualsIgnoringAsciiCase(kv.strKey, key)) continue;
    if (!found) found = kv.strValue;
    ++n;
  }
  if (count != nullptr) *count = n;
  return found;
}

// True with the credential; false when it is given twice or holds a NUL.
template <typename Values>
bool ReadCredential(const Values& values, std::string_view key, std::string& value) {
  int count = 0;
  std::optional<std::string> found = FindValue(values, key, &count);
  if (count > 1) return false;
  value = found.value_or(std::string());
  if (found) WipeString(*found);
  return value.find('\0') == std::string::npos;
}

}  // namespace

int CPhoneBookText::GetDialParams(const std::string& entryName, RasDialParams& params) const {
  const Section* section = FindSection(entryName);
  if (section == nullptr) return kPhoneBookNoEntry;
  if (section->bDamaged) return kPhoneBookDamaged;
  // read wipes its copy of the password when it goes out of scope, on the failing return as well.
  RasDialParams read;
  read.strEntryName = entryName;
  if (!ReadCredential(section->values, "UserName", read.strUserName) ||
      !ReadCredential(section->values, "Password", read.strPassword) ||
      !ReadCredential(section->values, "Domain", read.strDomain))
    return kPhoneBookBadCredential;
  params.strEntryName = read.strEntryName;
  params.strUserName = read.strUserName;
  // The old password is wiped before the assignment, which might otherwise release its buffer or
  // leave the tail of a longer one in it.
  params.WipePassword();
  params.strPassword = read.strPassword;
  params.strDomain = read.strDomain;
  return 0;
}

int CPhoneBookText::GetEntryProperties(const std::string& entryName, RasEntryProperties& properties) const {
  const Section* section = FindSection(entryName);
  if (section == nullptr) return kPhoneBookNoEntry;
  RasEntryProperties read;
  read.strLocalPhoneNumber = FindValue(section->values, "LocalPhoneNumber").value_or(std::string());
  if (!SplitCommandLine(FindValue(section->values, "DialCommand").value_or(std::string()), read.dialCommand) ||
      read.dialCommand.empty())
    return kPhoneBookNoDialCommand;
  // A failed split can leave the arguments before the error in the vector, so the list is emptied
  // rather than kept in part.
  if (!SplitCommandLine(FindValue(section->values, "HangUpCommand").value_or(std::string()), read.hangUpCommand))
    read.hangUpCommand.clear();
  // A wrong value must not leave the dial without a bound: it keeps the
  // default.
  const std::string timeout = FindValue(section->values, "DialTimeout").value_or(std::string());
  uint32_t seconds = 0;
  // Six digits at most keep the sum within 999999, and the largest allowed 86400 seconds give
  // 86400000 ms, which fits 32 bits. "90" yields 90000 ms, while "2m" or "0" leaves the default
  // 120000.
  bool bNumber = !timeout.empty() && timeout.size() <= 6;
  for (const char c : timeout) {
    if (c < '0' || c > '9') bNumber = false;
    if (bNumber) seconds = seconds * 10 + static_cast<uint32_t>(c - '0');
  }
  if (bNumber && seconds >= 1 && seconds <= RasEntryProperties::kMaxDialTimeoutSeconds)
    read.nDialTimeoutMs = seconds * 1000;
  properties = std::move(read);
  return 0;
}

}  // namespace Common
