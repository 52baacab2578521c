// Which login the session picks from what EHLO offered, the required login
// that fails the opening, and a required STARTTLS the server does not offer
// (which must never go on in plaintext), against transcripts.
#include <gtest/gtest.h>

#include <glib.h>

#include "SessionTestSupport.h"

namespace {

std::string B64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string result(encoded);
  g_free(encoded);
  return result;
}

Steps OpeningOffering(const std::string& authLine) {
  return {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "250-test\r\n" + authLine + "250 HELP\r\n"}};
}

const std::string kPlainAnswer = "AUTH PLAIN " + B64(std::string("\0alice\0pa55word", 15)) + "\r\n";

struct MechanismCase {
  const char* name;
  std::string strAuthLine;  // the AUTH line of the EHLO reply ("" for none)
  Steps login;
};

void PrintTo(const MechanismCase& c, std::ostream* os) { *os << c.name; }

class SessionMechanismTest : public testing::TestWithParam<MechanismCase> {};

TEST_P(SessionMechanismTest, PlainWhenOfferedElseLogin) {
  const MechanismCase& c = GetParam();
  ForEverySplit(Join({OpeningOffering(c.strAuthLine), c.login, {QuitStep()}}), [&](CSessionHarness& h) {
    h.m_session.SetCredentials("alice", "pa55word");
    h.m_session.SetRequireLogin(true);
    ASSERT_TRUE(h.Connect().Succeeded());
    EXPECT_TRUE(h.m_session.IsLoggedIn());
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

const Steps kLoginExchange = {{"AUTH LOGIN\r\n", "334 " + B64("Username:") + "\r\n"},
                              {B64("alice") + "\r\n", "334 " + B64("Password:") + "\r\n"},
                              {B64("pa55word") + "\r\n", "235 ok\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    Mechanisms, SessionMechanismTest,
    testing::Values(MechanismCase{"PlainOffered", "250-AUTH PLAIN LOGIN\r\n", {{kPlainAnswer, "235 ok\r\n"}}},
                    MechanismCase{"PlainOfferedLastInLowerCase", "250-auth login plain\r\n",
                                  {{kPlainAnswer, "235 ok\r\n"}}},
                    MechanismCase{"LoginOnly", "250-AUTH LOGIN\r\n", kLoginExchange},
                    // "PLAINTEXT" is not "PLAIN", nor is a keyword that only
                    // begins with AUTH.
                    MechanismCase{"NearMissesAreNotPlain", "250-AUTH LOGIN PLAINTEXT\r\n250-AUTHX PLAIN\r\n",
                                  kLoginExchange},
                    MechanismCase{"NothingOfferedStillTriesLogin", "", kLoginExchange}),
    [](const testing::TestParamInfo<MechanismCase>& info) { return std::string(info.param.name); });

// Credentials the host asked for are no optional extra: refused ones fail
// the opening (the plain default goes on to MAIL FROM, see SessionLoginTest).
TEST(SessionRequiredLoginTest, RefusedCredentialsFailTheOpening) {
  const Steps steps = Join({OpeningOffering("250-AUTH PLAIN\r\n"),
                            {{kPlainAnswer, "535 5.7.8 bad credentials\r\n"}, QuitStep()}});
  ForEverySplit(steps, [&](CSessionHarness& h) {
    h.m_session.SetCredentials("alice", "pa55word");
    h.m_session.SetRequireLogin(true);
    EXPECT_EQ(Of(h.Connect()), (Outcome{SmtpOutcome::kLoginRefused, -1, "535 5.7.8 bad credentials"}));
    EXPECT_FALSE(h.m_session.IsConnected());
    h.ExpectFollowed(h.Channel());
  });
}

// A required STARTTLS that is not offered, or refused, ends the connection
// before any other command: no HELO fallback, no login, no MAIL FROM.
TEST(SessionStartTlsTest, NotOfferedOrRefusedNeverGoesOnInPlaintext) {
  const struct {
    const char* name;
    Steps steps;
    Platform::TlsFailure failure;
  } cases[] = {
      {"not in EHLO", {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "250-test\r\n250 AUTH PLAIN\r\n"}},
       Platform::TlsFailure::kNotOffered},
      {"EHLO refused", {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "502 no\r\n"}}, Platform::TlsFailure::kNotOffered},
      {"STARTTLS refused",
       {{"", "220 hi\r\n"},
        {HelloLine("EHLO"), "250-test\r\n250 STARTTLS\r\n"},
        {"STARTTLS\r\n", "454 4.7.0 TLS not available\r\n"}},
       Platform::TlsFailure::kNotOffered},
      // The 220 and a forged reply in one read: the forged one was sent
      // before any greeting and must not be read as the server's.
      {"reply injected after 220",
       {{"", "220 hi\r\n"},
        {HelloLine("EHLO"), "250-test\r\n250 STARTTLS\r\n"},
        {"STARTTLS\r\n", "220 go ahead\r\n250 forged\r\n"}},
       Platform::TlsFailure::kInjected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSessionHarness h(c.steps, Split{});
    h.m_session.SetSecurity(Common::ServerSecurity::kStartTls);
    h.m_session.SetCredentials("alice", "");
    EXPECT_EQ(h.Connect().Outcome(), SmtpOutcome::kTlsFailed);
    EXPECT_EQ(h.m_session.TlsFailure(), c.failure);
    EXPECT_FALSE(h.m_session.IsConnected());
    h.ExpectFollowed(h.Channel());
  }
}

}  // namespace
