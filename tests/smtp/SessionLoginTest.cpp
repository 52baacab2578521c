// AUTH LOGIN after an accepted EHLO, against transcripts.
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>

#include "SessionTestSupport.h"

namespace {

using Calls = std::vector<HookCall>;

// GLib returns a newly allocated string that must be released with g_free, hence the copy first.
// "alice" gives "YWxpY2U=".
std::string B64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string result(encoded);
  g_free(encoded);
  return result;
}

// 334 is the SMTP code for a login that goes on, and the prompt after it is Base64 just like the
// answers.
std::string Challenge(const std::string& prompt) { return "334 " + B64(prompt) + "\r\n"; }
std::string Answer(const std::string& value) { return B64(value) + "\r\n"; }

// Offers LOGIN alone, so the session has no PLAIN to prefer and the scripts can count on the
// prompt exchange.
Steps AuthOpening() { return {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "250-test\r\n250 AUTH LOGIN\r\n"}}; }

// A server that meets every answer with the same prompt again.
Steps KeepsAsking() {
  // The first prompt comes with the reply to AUTH LOGIN, then each of the kMaxChallenges answers
  // brings another. The session thus sees kMaxChallenges + 1 prompts and must meet the last with
  // "*", which cancels a login in SMTP.
  Steps steps{{"AUTH LOGIN\r\n", Challenge("Username:")}};
  for (int i = 0; i < CSmtpSession::kMaxChallenges; ++i) steps.push_back({Answer("alice"), Challenge("Username:")});
  steps.push_back({"*\r\n", "501 5.7.0 authentication cancelled\r\n"});
  return steps;
}

// One login dialogue with the credentials the session holds and the outcome expected of it.
struct LoginCase {
  const char* name;
  Steps login;  // the server's part after the opening, before QUIT
  std::string strUser;
  std::string strPassword;
  // The warnings and errors expected, whole and in order; an empty list means the login raised
  // neither.
  Calls calls;
  // Left empty, the last reply is not checked.
  std::optional<std::string> lastReply = {};
  // What OnWarning returns: 1 makes the session start the login again after a 535, and 0 lets it
  // fail.
  int nWarningResult = 0;
  // Called once the opening is done, with its expected result.
  std::function<int(CSmtpSession&)> then = nullptr;
  int nThen = 0;
};

// Lets gtest name the case in a failure message.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class SessionLoginTableTest : public testing::TestWithParam<LoginCase> {};

TEST_P(SessionLoginTableTest, LogsInAsTheServerAllows) {
  const LoginCase& c = GetParam();
  ForEverySplit(Join({AuthOpening(), c.login, {QuitStep()}}), [&](CSessionHarness& h) {
    h.m_session.m_strUser = c.strUser;
    h.m_session.m_strPassword = c.strPassword;
    h.m_session.m_nWarningResult = c.nWarningResult;
    // Whatever the login made of it, the opening itself succeeds.
    ASSERT_EQ(h.Connect(), 1);
    // Still ready even after a refused or cancelled login, which is why the script ends with QUIT
    // in every case.
    EXPECT_EQ(h.m_session.m_bReady, 1);
    EXPECT_EQ(h.m_session.m_calls, c.calls);
    if (c.lastReply) {
      EXPECT_EQ(h.m_session.m_strLastReply, *c.lastReply);
    }
    if (c.then) {
      // Runs on the session the opening left behind, so a case can check that it still takes
      // commands.
      EXPECT_EQ(c.then(h.m_session), c.nThen);
    }
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

// 400 + 12 = 412 characters, which become 552 in Base64.
const std::string kLongUser = std::string(400, 'u') + "@example.com";  // far beyond any fixed line

// The server's prompts decide what is sent and in which order, whatever their letter case, and a
// 235 ends the login even if the password was never asked for. A 535 raises a warning and then,
// unless the hook returns 1, an error. A 454 raises the error alone, and a 502 to AUTH LOGIN
// itself only the warning. When the session cancels, the error carries the 334 prompt that caused
// it, not the 501 that answers "*". Without a user name, Login returns 0 and sends nothing, so the
// EHLO reply is still the last one.
INSTANTIATE_TEST_SUITE_P(
    Logins, SessionLoginTableTest,
    testing::Values(
        LoginCase{"UsualPrompts",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer("alice"), Challenge("Password:")},
                   {Answer("pa55word"), "235 2.7.0 Authentication successful\r\n"}},
                  "alice", "pa55word", {}, "235 2.7.0 Authentication successful"},
        LoginCase{"LowerCasePrompts",
                  {{"AUTH LOGIN\r\n", Challenge("username:")},
                   {Answer("alice"), Challenge("PASSWORD:")},
                   {Answer("pa55word"), "235 ok\r\n"}},
                  "alice", "pa55word", {}, "235 ok"},
        LoginCase{"PasswordAskedFirst",
                  {{"AUTH LOGIN\r\n", Challenge("Password:")},
                   {Answer("pa55word"), Challenge("Username:")},
                   {Answer("alice"), "235 ok\r\n"}},
                  "alice", "pa55word", {}, "235 ok"},
        LoginCase{"LongUserName",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer(kLongUser), Challenge("Password:")},
                   {Answer("pa55word"), "235 ok\r\n"}},
                  kLongUser, "pa55word", {}, "235 ok"},
        LoginCase{"RefusedCredentialsWarnThenFail",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer("alice"), Challenge("Password:")},
                   {Answer("wrong"), "535 5.7.8 bad credentials\r\n"}},
                  "alice", "wrong",
                  {{"warning", 535, "535 5.7.8 bad credentials"}, {"error", 535, "535 5.7.8 bad credentials"}}},
        LoginCase{"WarningResultOneStartsTheLoginAgain",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer("alice"), "535 no\r\n"},
                   {"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer("alice"), "235 ok\r\n"}},
                  "alice", "", {{"warning", 535, "535 no"}}, "235 ok", 1},
        LoginCase{"OtherRefusalAfterAnAnswerFails",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")}, {Answer("alice"), "454 4.7.0 try later\r\n"}},
                  "alice", "", {{"error", 454, "454 4.7.0 try later"}}},
        // The exchange is cancelled without sending a credential.
        LoginCase{"UnknownChallengeCancelsTheLogin",
                  {{"AUTH LOGIN\r\n", Challenge("Who goes there?")},
                   {"*\r\n", "501 5.7.0 authentication cancelled\r\n"}},
                  "alice", "secret", {{"error", 334, "334 " + B64("Who goes there?")}}},
        // Our side must end it, or it would never end.
        LoginCase{"ServerThatKeepsAskingIsCancelledAfterAFewChallenges", KeepsAsking(), "alice", "",
                  {{"error", 334, "334 " + B64("Username:")}}},
        LoginCase{"AuthNotOfferedWarnsAndMailFromFollows",
                  {{"AUTH LOGIN\r\n", "502 5.5.1 not implemented\r\n"}, {"MAIL FROM: <a@example.com>\r\n", "250 ok\r\n"}},
                  "alice", "", {{"warning", 502, "502 5.5.1 not implemented"}}, {}, 0,
                  [](CSmtpSession& s) { return s.MailFrom("a@example.com"); }, 0},
        LoginCase{"NoUserNameMeansNoLogin", {}, "", "secret", {}, "250-test\r\n250 AUTH LOGIN", 0,
                  [](CSmtpSession& s) { return s.Login(); }, 0}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// "Realm:" is a prompt the session cannot answer, so it sends "*", but here the server stays
// silent. In UnknownChallengeCancelsTheLogin the 501 arrives and the session remains ready;
// without it, the state of the dialogue is unknown and no further command may go out.
TEST(SessionLoginTest, CancelUnansweredLeavesTheSessionUnusable) {
  ForEverySplit(Join({AuthOpening(), {{"AUTH LOGIN\r\n", Challenge("Realm:")}, {"*\r\n", ""}}}),
                [](CSessionHarness& h) {
                  h.m_session.m_strUser = "alice";
                  // The opening still reports success, so a caller has to look at m_bReady to
                  // learn that the session cannot be used.
                  ASSERT_EQ(h.Connect(), 1);
                  EXPECT_EQ(h.m_session.m_bReady, 0);  // so no QUIT follows
                  h.m_session.Close();
                  // The script has no QUIT step, so this fails if Close sends anything.
                  h.ExpectFollowed(h.Channel());
                });
}

}  // namespace
