// AUTH LOGIN after an accepted EHLO, against transcripts.
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>

#include "SessionTestSupport.h"

namespace {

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

struct LoginCase {
  const char* name;
  Steps login;  // the server's part after the opening, before QUIT
  std::string strUser;
  std::string strPassword;
  Outcome result;  // what Login comes to
  // Called after the login, with its expected result.
  std::function<CSmtpResult(CSmtpSession&)> then = nullptr;
  std::optional<Outcome> thenResult = {};
};

// Lets gtest name the case in a failure message.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class SessionLoginTableTest : public testing::TestWithParam<LoginCase> {};

// The opening greets without credentials; Login then runs on the EHLO it
// took, as the opening runs it when a user name is set.
TEST_P(SessionLoginTableTest, LogsInAsTheServerAllows) {
  const LoginCase& c = GetParam();
  ForEverySplit(Join({AuthOpening(), c.login, {QuitStep()}}), [&](CSessionHarness& h) {
    ASSERT_TRUE(h.Connect().Succeeded());
    h.m_session.SetCredentials(c.strUser, c.strPassword);
    EXPECT_EQ(Of(h.m_session.Login()), c.result);
    // Whatever the login made of it, the session stays ready.
    EXPECT_TRUE(h.m_session.IsReady());
    EXPECT_EQ(h.m_session.IsLoggedIn(), c.result.eOutcome == SmtpOutcome::kSuccess && !c.strUser.empty());
    if (c.then) {
      EXPECT_EQ(Of(c.then(h.m_session)), *c.thenResult);
    }
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

// 400 + 12 = 412 characters, which become 552 in Base64.
const std::string kLongUser = std::string(400, 'u') + "@example.com";  // far beyond any fixed line

INSTANTIATE_TEST_SUITE_P(
    Logins, SessionLoginTableTest,
    testing::Values(
        LoginCase{"UsualPrompts",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer("alice"), Challenge("Password:")},
                   {Answer("pa55word"), "235 2.7.0 Authentication successful\r\n"}},
                  "alice", "pa55word", Accepted(235, "235 2.7.0 Authentication successful")},
        LoginCase{"LowerCasePrompts",
                  {{"AUTH LOGIN\r\n", Challenge("username:")},
                   {Answer("alice"), Challenge("PASSWORD:")},
                   {Answer("pa55word"), "235 ok\r\n"}},
                  "alice", "pa55word", Accepted(235, "235 ok")},
        LoginCase{"PasswordAskedFirst",
                  {{"AUTH LOGIN\r\n", Challenge("Password:")},
                   {Answer("pa55word"), Challenge("Username:")},
                   {Answer("alice"), "235 ok\r\n"}},
                  "alice", "pa55word", Accepted(235, "235 ok")},
        // Servers write the challenge loosely: a blank or a stray byte
        // inside it is passed over.
        LoginCase{"LooseChallengeText",
                  {{"AUTH LOGIN\r\n", "334 " + B64("Username:").insert(4, " ") + "\r\n"},
                   {Answer("alice"), "334 " + B64("Password:").insert(2, "!") + "\r\n"},
                   {Answer("pa55word"), "235 ok\r\n"}},
                  "alice", "pa55word", Accepted(235, "235 ok")},
        LoginCase{"LongUserName",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer(kLongUser), Challenge("Password:")},
                   {Answer("pa55word"), "235 ok\r\n"}},
                  kLongUser, "pa55word", Accepted(235, "235 ok")},
        LoginCase{"RefusedCredentialsFail",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")},
                   {Answer("alice"), Challenge("Password:")},
                   {Answer("wrong"), "535 5.7.8 bad credentials\r\n"}},
                  "alice", "wrong", Refused(535, "535 5.7.8 bad credentials")},
        LoginCase{"OtherRefusalAfterAnAnswerFails",
                  {{"AUTH LOGIN\r\n", Challenge("Username:")}, {Answer("alice"), "454 4.7.0 try later\r\n"}},
                  "alice", "", Refused(454, "454 4.7.0 try later")},
        // The exchange is cancelled without sending a credential.
        LoginCase{"UnknownChallengeCancelsTheLogin",
                  {{"AUTH LOGIN\r\n", Challenge("Who goes there?")},
                   {"*\r\n", "501 5.7.0 authentication cancelled\r\n"}},
                  "alice", "secret", Refused(334, "334 " + B64("Who goes there?"))},
        // Our side must end it, or it would never end.
        LoginCase{"ServerThatKeepsAskingIsCancelledAfterAFewChallenges", KeepsAsking(), "alice", "",
                  Refused(334, "334 " + B64("Username:"))},
        LoginCase{"AuthNotOfferedIsRefusedAndMailFromFollows",
                  {{"AUTH LOGIN\r\n", "502 5.5.1 not implemented\r\n"}, {"MAIL FROM: <a@example.com>\r\n", "250 ok\r\n"}},
                  "alice", "", Refused(502, "502 5.5.1 not implemented"),
                  [](CSmtpSession& s) { return s.MailFrom("a@example.com"); }, Accepted(250, "250 ok")},
        LoginCase{"NoUserNameMeansNoLogin", {}, "", "secret", Outcome{}, [](CSmtpSession& s) {
                    return CSmtpResult(SmtpOutcome::kSuccess, -1, s.LastReply());
                  }, Accepted(-1, "250-test\r\n250 AUTH LOGIN")}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST(SessionLoginTest, CancelUnansweredLeavesTheSessionUnusable) {
  ForEverySplit(Join({AuthOpening(), {{"AUTH LOGIN\r\n", Challenge("Realm:")}, {"*\r\n", ""}}}),
                [](CSessionHarness& h) {
                  h.m_session.SetCredentials("alice", "");
                  ASSERT_TRUE(h.Connect().Succeeded());
                  EXPECT_EQ(h.m_session.State(), SmtpState::kFailed);  // so no QUIT follows
                  h.m_session.Close();
                  h.ExpectFollowed(h.Channel());
                });
}

}  // namespace
