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
    if (old) m_strOld = old;
    setenv("TARVEX_PHONEBOOK", m_dir.File("book.ini").c_str(), 1);
    const std::string dial = m_dir.File("dial");
    std::ofstream(dial) << "#!/bin/sh\n";
    ::chmod(dial.c_str(), 0700);
  }
  ~PhoneBookTest() override {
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

TEST_F(PhoneBookTest, EntriesInFileOrder) {
  EXPECT_TRUE(Platform::RasEnumEntries().empty());  // no file yet
  Write("Password=before any section\n"
        "[ zeta ]\r\n"
        "; comment\n"
        "[]\n"
        "  [alpha]\n"
        "#[commented]\n"
        "[zeta]\n");
  EXPECT_EQ(Platform::RasEnumEntries(), (std::vector<std::string>{"zeta", "alpha", "zeta"}));
}

TEST_F(PhoneBookTest, ValuesOfTheFirstSectionOfThatName) {
  Write("[isp]\n"
        "USERNAME = hanako \n"
        "Password=p=w;#x\n"
        "LocalPhoneNumber=  03 1234 5678\n"
        "DialCommand=" + m_dir.File("dial") + " 'a b'\n"
        "HangUpCommand=poff \"my isp\"\n"
        "Unknown=ignored\n"
        "[isp]\n"
        "UserName=second\n");
  Platform::RasDialParams params;
  ASSERT_EQ(Platform::RasGetEntryDialParams("isp", params), 0);
  EXPECT_EQ(params.strEntryName, "isp");
  EXPECT_EQ(params.strUserName, "hanako");
  EXPECT_EQ(params.strPassword, "p=w;#x");
  EXPECT_EQ(params.strDomain, "");

  Platform::RasEntryProperties properties;
  ASSERT_EQ(Platform::RasGetEntryProperties("isp", properties), 0);
  EXPECT_EQ(properties.strLocalPhoneNumber, "03 1234 5678");
  EXPECT_EQ(properties.dialCommand, (std::vector<std::string>{m_dir.File("dial"), "a b"}));
  EXPECT_EQ(properties.hangUpCommand, (std::vector<std::string>{"poff", "my isp"}));
}

TEST_F(PhoneBookTest, EntryThatIsGoneCannotBeRead) {
  Write("[isp]\nDialCommand=" + m_dir.File("dial") + "\n");
  Platform::RasDialParams params;
  Platform::RasEntryProperties properties;
  EXPECT_NE(Platform::RasGetEntryDialParams("other", params), 0);
  EXPECT_NE(Platform::RasGetEntryProperties("other", properties), 0);
  unsetenv("TARVEX_PHONEBOOK");
  setenv("TARVEX_PHONEBOOK", m_dir.File("missing.ini").c_str(), 1);
  EXPECT_NE(Platform::RasGetEntryDialParams("isp", params), 0);
  EXPECT_NE(Platform::RasGetEntryProperties("isp", properties), 0);
}

TEST_F(PhoneBookTest, UnusableHangUpCommandIsEmpty) {
  Write("[isp]\nDialCommand=" + m_dir.File("dial") + "\nHangUpCommand=poff 'unclosed\n");
  Platform::RasEntryProperties properties;
  ASSERT_EQ(Platform::RasGetEntryProperties("isp", properties), 0);
  EXPECT_TRUE(properties.hangUpCommand.empty());
}

}  // namespace
