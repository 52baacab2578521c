/*
 * Reads a phone book in INI form and checks its path, entries, values, error codes and dial
 * command. The fixture points the environment variable at a book in its own temporary directory,
 * and tests write that file before reading it back. The book does not exist at first, which lets a
 * test see that state too.
 */
#include "platform/PhoneBook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

class PhoneBookTest : public ::testing::Test {
 protected:
  PhoneBookTest() {
    const char* old = std::getenv("TARVEX_PHONEBOOK");
    m_bHadOld = old != nullptr;
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    if (old) m_strOld = old;
    setenv("TARVEX_PHONEBOOK", m_dir.File("book.ini").c_str(), 1);
    const std::string dial = m_dir.File("dial");
    // The temporary stream closes at the end of this statement, so the file exists when chmod
    // marks it executable.
    std::ofstream(dial) << "#!/bin/sh\n";
    ::chmod(dial.c_str(), 0700);
  }
  ~PhoneBookTest() override {
    // A variable that was set but empty differs from one that was unset, so the flag decides, not
    // the string.
    if (m_bHadOld)
      setenv("TARVEX_PHONEBOOK", m_strOld.c_str(), 1);
    else
      unsetenv("TARVEX_PHONEBOOK");
  }
  void Write(const std::string& text) { std::ofstream(m_dir.File("book.ini"), std::ios::binary) << text; }

  CTempDir m_dir;
  std::string m_strOld;
  bool m_bHadOld = false;
};

TEST_F(PhoneBookTest, PathComesFromTheEnvironmentElseTheSystemFile) {
  EXPECT_EQ(Platform::PhoneBookPath(), m_dir.File("book.ini"));
  setenv("TARVEX_PHONEBOOK", "", 1);
  EXPECT_EQ(Platform::PhoneBookPath(), "/etc/tarvex/phonebook.ini");
  unsetenv("TARVEX_PHONEBOOK");
  EXPECT_EQ(Platform::PhoneBookPath(), "/etc/tarvex/phonebook.ini");
}

TEST_F(PhoneBookTest, EntriesOfTheFileAsItIsNow) {
  EXPECT_TRUE(Platform::ListPhoneBookEntries().empty());  // no file yet
  Write("[zeta]\n[alpha]\n");
  EXPECT_EQ(Platform::ListPhoneBookEntries(), (std::vector<std::string>{"zeta", "alpha"}));
  Write("[beta]\n");
  EXPECT_EQ(Platform::ListPhoneBookEntries(), (std::vector<std::string>{"beta"}));
}

TEST_F(PhoneBookTest, ValuesReadFromTheFile) {
  Write("[isp]\n"
        "UserName=hanako\n"
        "Password=secret\n"
        "LocalPhoneNumber=03 1234 5678\n"
        "DialCommand=" + m_dir.File("dial") + " 'a b'\n"
        "HangUpCommand=poff\n");
  Platform::RasDialParams params;
  ASSERT_EQ(Platform::ReadEntryDialParams("isp", params), 0);
  EXPECT_EQ(params.strUserName, "hanako");
  EXPECT_EQ(params.strPassword, "secret");

  Platform::RasEntryProperties properties;
  ASSERT_EQ(Platform::ReadEntryProperties("isp", properties), 0);
  EXPECT_EQ(properties.strLocalPhoneNumber, "03 1234 5678");
  // The quotes group words and are then dropped: 'a b' arrives as one argument.
  EXPECT_EQ(properties.dialCommand, (std::vector<std::string>{m_dir.File("dial"), "a b"}));
  EXPECT_EQ(properties.hangUpCommand, (std::vector<std::string>{"poff"}));
}

TEST_F(PhoneBookTest, EntryThatIsGoneCannotBeRead) {
  Write("[isp]\nDialCommand=" + m_dir.File("dial") + "\n");
  Platform::RasDialParams params;
  Platform::RasEntryProperties properties;
  EXPECT_EQ(Platform::ReadEntryDialParams("other", params), Common::kPhoneBookNoEntry);
  EXPECT_EQ(Platform::ReadEntryProperties("other", properties), Common::kPhoneBookNoEntry);
  // A missing file, which the listing function turns into an empty list, is an error for both
  // readers.
  setenv("TARVEX_PHONEBOOK", m_dir.File("missing.ini").c_str(), 1);
  EXPECT_EQ(Platform::ReadEntryDialParams("isp", params), Common::kPhoneBookCannotRead);
  EXPECT_EQ(Platform::ReadEntryProperties("isp", properties), Common::kPhoneBookCannotRead);
}

// The dial command must name a program that can be run: a path to an
// executable file, or a name found on PATH.
TEST_F(PhoneBookTest, DialCommandMustNameAnExecutable) {
  const std::string plain = m_dir.File("plain");
  // The file gets no execute permission, since an ofstream never asks for it.
  std::ofstream(plain) << "not a program\n";
  const struct {
    std::string command;
    bool usable;
  } cases[] = {
      {m_dir.File("dial"), true},
      {"sh -c true", true},
      {plain, false},
      {m_dir.File("missing"), false},
      {"no-such-program-on-path", false},
      {m_dir.Path(), false},
  };
  // Only the first word has to be a program, as "sh -c true" shows. A directory is refused
  // although its execute bit, which there means search permission, is normally set.
  for (const auto& c : cases) {
    Write("[isp]\nDialCommand=" + c.command + "\n");
    Platform::RasEntryProperties properties;
    EXPECT_EQ(Platform::ReadEntryProperties("isp", properties),
              c.usable ? 0 : Common::kPhoneBookNoDialCommand)
        << c.command;
  }
}

}  // namespace
