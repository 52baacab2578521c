// The text of the dial-up phone book: an INI-style file of entries, each a
// "[name]" section with the keys LocalPhoneNumber, UserName, Password,
// Domain, DialCommand, HangUpCommand and DialTimeout (key names ignore ASCII
// case).
//
// Lines are trimmed of blanks; empty lines and lines starting with ";" or
// "#" are comments. A value is everything after the first "=", trimmed, taken
// byte for byte (no quoting: a password cannot begin or end with a blank).
// Where the text comes from is the platform's business (platform/PhoneBook.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Common {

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
  // How long the dial command may run before it is ended and the dial
  // fails: DialTimeout in whole seconds (1 to kMaxDialTimeoutSeconds); any
  // other value, or none, is the default.
  uint32_t nDialTimeoutMs = kDefaultDialTimeoutSeconds * 1000;

  static constexpr uint32_t kDefaultDialTimeoutSeconds = 120;
  static constexpr uint32_t kMaxDialTimeoutSeconds = 24 * 60 * 60;
};

// Why an entry cannot be read (0 is success).
inline constexpr int kPhoneBookCannotRead = 1;     // the file cannot be read
inline constexpr int kPhoneBookNoEntry = 2;        // no section of that name
inline constexpr int kPhoneBookDamaged = 3;        // a line is neither comment nor key=value
inline constexpr int kPhoneBookBadCredential = 4;  // given twice, or holding a NUL byte
inline constexpr int kPhoneBookNoDialCommand = 5;  // missing, blank, quoted wrongly or not a program

// Overwrites a string's bytes (it may hold a password) and empties it.
void WipeString(std::string& text);

// The sections of a phone book text. Their values (passwords among them)
// are wiped when it goes.
class CPhoneBookText {
 public:
  explicit CPhoneBookText(std::string_view text);
  ~CPhoneBookText();
  CPhoneBookText(const CPhoneBookText&) = delete;
  CPhoneBookText& operator=(const CPhoneBookText&) = delete;

  // The entry names in file order (a name may appear twice; a "[]" section
  // is no entry).
  std::vector<std::string> EntryNames() const;

  // The credentials of the first section called `entryName`. 0 on success,
  // else kPhoneBookNoEntry, kPhoneBookDamaged (a line of the section is
  // neither a comment nor "key=value", so it is not known which credentials
  // apply) or kPhoneBookBadCredential (UserName, Password or Domain given
  // twice, or holding a NUL byte that could not be handed on intact). A
  // missing key is an empty value, and whether a password is stored is not
  // examined. 'params' is left as it was on failure.
  int GetDialParams(const std::string& entryName, RasDialParams& params) const;

  // The properties of the first section called `entryName`, the commands
  // split with SplitCommandLine (whether the dial command names a program is
  // for the caller to check). 0 on success, else kPhoneBookNoEntry, or
  // kPhoneBookNoDialCommand when DialCommand is missing, blank or quoted
  // wrongly. A HangUpCommand that cannot be split leaves the hang-up empty.
  int GetEntryProperties(const std::string& entryName, RasEntryProperties& properties) const;

 private:
  struct KeyValue {
    std::string strKey;
    std::string strValue;
  };
  struct Section {
    std::string strName;
    std::vector<KeyValue> values;
    bool bDamaged = false;
  };

  const Section* FindSection(const std::string& name) const;

  std::vector<Section> m_sections;
};

}  // namespace Common
