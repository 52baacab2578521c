// Cutting the subject out of a TOP reply, and the arguments that may go
// into a command line.
#include <gtest/gtest.h>

#include <string>

#include "pop3/PopClient.h"

namespace {

using namespace std::string_literals;

struct SubjectCase {
  const char* name;
  std::string reply;
  std::string subject;
};

class CutSubjectTest : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(CutSubjectTest, TakesTheRawValue) { EXPECT_EQ(CutSubject(GetParam().reply), GetParam().subject); }

INSTANTIATE_TEST_SUITE_P(
    Headers, CutSubjectTest,
    ::testing::Values(
        SubjectCase{"BlankAfterColon", "+OK\r\nSubject: Hello\r\n\r\n.\r\n", "Hello"},
        // One byte after the colon is skipped, whatever it is.
        SubjectCase{"NoBlank", "+OK\r\nSubject:Hello\r\n\r\n.\r\n", "ello"},
        SubjectCase{"EmptyValue", "+OK\r\nSubject:\r\n\r\n.\r\n", ""},
        SubjectCase{"NoSubjectLine", "+OK\r\nFrom: a\r\n\r\n.\r\n", ""},
        SubjectCase{"NotTrimmed", "+OK\r\nSubject:  two  \r\n.\r\n", " two  "},
        SubjectCase{"FoldedLineNotJoined", "+OK\r\nSubject: first\r\n second\r\n.\r\n", "first"},
        SubjectCase{"LongerNameFirst", "+OK\r\nX-Subject: decoy\r\nSubject: real\r\n.\r\n", "decoy"},
        SubjectCase{"CaseMatters", "+OK\r\nsubject: low\r\nSubject: up\r\n.\r\n", "up"},
        // 0x82 0x53 is one double-byte character: its trail byte "S" does
        // not begin "Subject:".
        SubjectCase{"TrailByteIsNoMatch", "+OK\r\nX: \x82Subject: no\r\nSubject: yes\r\n.\r\n", "yes"},
        SubjectCase{"NoLineEnd", "+OK\r\nSubject: cut", ""}),
    [](const ::testing::TestParamInfo<SubjectCase>& info) { return std::string(info.param.name); });

TEST(CommandArgumentTest, LineBreaksAndNulNeverGoIntoACommand) {
  EXPECT_TRUE(IsSafeCommandArgument("alice"));
  EXPECT_TRUE(IsSafeCommandArgument(""));
  EXPECT_TRUE(IsSafeCommandArgument("パス word\t%s"));
  for (const std::string& bad : {"a\rb"s, "a\nb"s, "a\0b"s, "a\r\nquit"s}) {
    EXPECT_FALSE(IsSafeCommandArgument(bad)) << bad;
  }
}

}  // namespace
