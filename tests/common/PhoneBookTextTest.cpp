#include "common/PhoneBookText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Common::CPhoneBookText;

TEST(PhoneBookTextTest, EntriesInFileOrder) {
  EXPECT_TRUE(CPhoneBookText("").EntryNames().empty());
  const CPhoneBookText book(
      "Password=before any section\n"
      "[ zeta ]\r\n"
      "; comment\n"
      "[]\n"
      "  [alpha]\n"
      "#[commented]\n"
      "[zeta]\n");
  EXPECT_EQ(book.EntryNames(), (std::vector<std::string>{"zeta", "alpha", "zeta"}));
}

TEST(PhoneBookTextTest, ValuesOfTheFirstSectionOfThatName) {
  const CPhoneBookText book(
      "[isp]\n"
      "USERNAME = hanako \n"
      "Password=p=w;#x\n"
      "LocalPhoneNumber=  03 1234 5678\n"
      "DialCommand=/bin/dial 'a b'\n"
      "HangUpCommand=poff \"my isp\"\n"
      "Unknown=ignored\n"
      "[isp]\n"
      "UserName=second\n");
  Common::RasDialParams params;
  ASSERT_EQ(book.GetDialParams("isp", params), 0);
  EXPECT_EQ(params.strEntryName, "isp");
  EXPECT_EQ(params.strUserName, "hanako");
  EXPECT_EQ(params.strPassword, "p=w;#x");
  EXPECT_EQ(params.strDomain, "");

  Common::RasEntryProperties properties;
  ASSERT_EQ(book.GetEntryProperties("isp", properties), 0);
  EXPECT_EQ(properties.strLocalPhoneNumber, "03 1234 5678");
  EXPECT_EQ(properties.dialCommand, (std::vector<std::string>{"/bin/dial", "a b"}));
  EXPECT_EQ(properties.hangUpCommand, (std::vector<std::string>{"poff", "my isp"}));
}

// Credentials that cannot be trusted are refused, and the caller's values
// stay as they were.
TEST(PhoneBookTextTest, CredentialsThatCannotBeReadLeaveTheParamsAlone) {
  const struct {
    const char* name;
    const char* entry;
    std::string text;
    int error;
  } cases[] = {
      {"no such entry", "other", "[isp]\nUserName=u\n", Common::kPhoneBookNoEntry},
      {"empty entry name", "", "[]\nUserName=u\n", Common::kPhoneBookNoEntry},
      {"line without =", "isp", "[isp]\nUserName=u\ngarbage\n", Common::kPhoneBookDamaged},
      {"line with empty key", "isp", "[isp]\n=value\n", Common::kPhoneBookDamaged},
      {"unclosed header", "isp", "[isp]\nUserName=u\n[broken\n", Common::kPhoneBookDamaged},
      {"user twice", "isp", "[isp]\nUserName=a\nusername=b\n", Common::kPhoneBookBadCredential},
      {"password twice", "isp", "[isp]\nPassword=a\nPassword=a\n", Common::kPhoneBookBadCredential},
      {"domain with NUL", "isp", std::string("[isp]\nDomain=a\0b\n", 17), Common::kPhoneBookBadCredential},
  };
  for (const auto& c : cases) {
    const CPhoneBookText book(c.text);
    Common::RasDialParams params;
    params.strUserName = "kept";
    params.strPassword = "kept";
    EXPECT_EQ(book.GetDialParams(c.entry, params), c.error) << c.name;
    EXPECT_EQ(params.strUserName, "kept") << c.name;
    EXPECT_EQ(params.strPassword, "kept") << c.name;
  }
}

TEST(PhoneBookTextTest, DamageInAnotherSectionDoesNotMatter) {
  const CPhoneBookText book("[other]\ngarbage\n[isp]\nUserName=u\n");
  Common::RasDialParams params;
  EXPECT_EQ(book.GetDialParams("other", params), Common::kPhoneBookDamaged);
  ASSERT_EQ(book.GetDialParams("isp", params), 0);
  EXPECT_EQ(params.strUserName, "u");
}

TEST(PhoneBookTextTest, DialCommandMustSplitIntoAProgram) {
  for (const char* line : {"", "DialCommand=\n", "DialCommand=   \n", "DialCommand=pon 'isp\n"}) {
    const CPhoneBookText book(std::string("[isp]\n") + line);
    Common::RasEntryProperties properties;
    EXPECT_EQ(book.GetEntryProperties("isp", properties), Common::kPhoneBookNoDialCommand) << line;
  }
  Common::RasEntryProperties properties;
  EXPECT_EQ(CPhoneBookText("[isp]\nDialCommand=pon\n").GetEntryProperties("x", properties),
            Common::kPhoneBookNoEntry);
}

TEST(PhoneBookTextTest, UnusableHangUpCommandIsEmpty) {
  const CPhoneBookText book("[isp]\nDialCommand=pon\nHangUpCommand=poff 'unclosed\n");
  Common::RasEntryProperties properties;
  ASSERT_EQ(book.GetEntryProperties("isp", properties), 0);
  EXPECT_EQ(properties.dialCommand, (std::vector<std::string>{"pon"}));
  EXPECT_TRUE(properties.hangUpCommand.empty());
}

TEST(PhoneBookTextTest, DialTimeoutInSecondsElseTheDefault) {
  struct Case {
    const char* line;
    uint32_t ms;
  };
  const uint32_t kDefault = 120000;
  for (const Case& c : {Case{"", kDefault}, Case{"DialTimeout=5\n", 5000}, Case{"dialtimeout = 30 \n", 30000},
                        Case{"DialTimeout=86400\n", 86400000}, Case{"DialTimeout=86401\n", kDefault},
                        Case{"DialTimeout=0\n", kDefault}, Case{"DialTimeout=-3\n", kDefault},
                        Case{"DialTimeout=1e3\n", kDefault}, Case{"DialTimeout=\n", kDefault},
                        Case{"DialTimeout=99999999999\n", kDefault}}) {
    SCOPED_TRACE(c.line);
    const CPhoneBookText book(std::string("[isp]\nDialCommand=pon\n") + c.line);
    Common::RasEntryProperties properties;
    ASSERT_EQ(book.GetEntryProperties("isp", properties), 0);
    EXPECT_EQ(properties.nDialTimeoutMs, c.ms);
  }
}

}  // namespace
