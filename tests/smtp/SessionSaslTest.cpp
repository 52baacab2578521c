// SMTP SCRAM-SHA-256 and the OAuth 2.0 mechanisms on transcripts, through
// Connect with a required login: the server's proof checked, the fallback
// after a 535, the error challenge of a refused token, the refreshed token,
// and why a login failed.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "codec/Base64.h"

namespace {

// Takes Connect through a required login against servers offering different mechanisms, then
// checks the outcome, the reason for a failure, the status from a refused token and the number of
// refreshes. Offering builds the greeting and EHLO steps, and each row adds its AUTH exchange and
// QUIT. Every row sets the same user and password, so the tokens decide the path: with none, the
// source yields an empty token and the password mechanisms are used, otherwise a token mechanism
// is required. The SCRAM constants form one fixed exchange, repeatable only because the test sets
// the client's nonce.
std::string B64(std::string_view text) {
  std::string out;
  Codec::AppendBase64(out, text);
  return out;
}

// Must equal the r= value in kClientFirst and the start of the one in kServerFirst. The proof and
// the server's signature are computed over these messages and the password, so changing one
// constant invalidates the others.
constexpr const char* kNonce = "rOprNGfwEbeRWgbNEkqO";
const std::string kClientFirst = "n,,n=user,r=rOprNGfwEbeRWgbNEkqO";
const std::string kServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
const std::string kClientFinal =
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
const std::string kServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";
// The length is given because the text begins with a NUL: 1 + 4 for the user and 1 + 6 for the
// password make 12 bytes.
const std::string kPlainLine = "AUTH PLAIN " + B64(std::string("\0user\0pencil", 12)) + "\r\n";
// AuthStatus is expected to return the status member of this object, not the whole text.
const std::string kRefusalJson = R"({"status":"invalid_token","schemes":"bearer"})";

Steps Offering(const std::string& mechanisms) {
  return {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "250-test\r\n250 AUTH " + mechanisms + "\r\n"}};
}

Step ScramFirst() { return {"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "334 " + B64(kServerFirst) + "\r\n"}; }

// The literal is split after \x01 because a hex escape takes in every hex digit that follows, and
// the "a" of "auth" is one.
std::string Bearer(const std::string& token) {
  return "AUTH OAUTHBEARER " + B64("n,a=user,\x01" "auth=Bearer " + token + "\x01\x01") + "\r\n";
}

class CTokens final : public Common::IOAuth2TokenSource {
 public:
  explicit CTokens(std::vector<std::string> tokens) : m_tokens(std::move(tokens)) {}
  // The view points into m_tokens, so it is valid only while this source lives. The list must hold
  // at least one entry.
  std::string_view Token() const override { return m_tokens[m_nAt]; }
  bool Refresh() override {
    // Counted before the check, so a refresh that yields nothing still counts. With the single
    // token "old" the count is 1 and the result false; with "old" and "new" the first call moves
    // to "new".
    ++m_nRefreshes;
    if (m_nAt + 1 >= m_tokens.size()) return false;
    ++m_nAt;
    return true;
  }
  int m_nRefreshes = 0;

 private:
  std::vector<std::string> m_tokens;
  size_t m_nAt = 0;
};

struct SaslCase {
  const char* name;
  Steps steps;  // the whole connection, QUIT included
  // Compared with the result of Connect itself, since the login is part of connecting.
  Outcome connected;
  SmtpLoginFailure failure = SmtpLoginFailure::kNone;
  std::string status = {};
  std::vector<std::string> tokens = {};
  int refreshes = 0;
};

void PrintTo(const SaslCase& c, std::ostream* os) { *os << c.name; }

class SessionSaslTest : public testing::TestWithParam<SaslCase> {};

TEST_P(SessionSaslTest, LogsInOrSaysWhyNot) {
  const SaslCase& c = GetParam();
  ForEverySplit(c.steps, [&](CSessionHarness& h) {
    // Rows without tokens get one empty token, because Token would otherwise index an empty list.
    CTokens tokens(c.tokens.empty() ? std::vector<std::string>{""} : c.tokens);
    h.m_session.SetCredentials("user", "pencil");
    // Without this a refused login need not make Connect fail, which the failing rows rely on.
    h.m_session.SetRequireLogin(true);
    h.m_session.SetScramNonce(kNonce);
    h.m_session.SetTokenSource(&tokens);
    EXPECT_EQ(Of(h.Connect()), c.connected);
    EXPECT_EQ(h.m_session.LoginFailure(), c.failure);
    EXPECT_EQ(h.m_session.AuthStatus(), c.status);
    EXPECT_EQ(tokens.m_nRefreshes, c.refreshes);
    h.m_session.Close();
    // Falling back to another mechanism and retrying with a new token must both stay on the first
    // connection.
    ASSERT_EQ(h.m_connections.size(), 1u);
    h.ExpectFollowed(h.Channel());
  });
}

// A successful Connect carries no reply code or text of its own, hence -1 and an empty string.
const Outcome kIn = Accepted(-1, "");

// A 535 at either SCRAM step leads on to the next password mechanism, while a wrong server
// signature is answered with "*" and ends the login. A refused token first arrives as a 334
// challenge, which the client must answer before the server sends its 535: OAUTHBEARER with a
// short fixed line, XOAUTH2 with an empty one. Only then is the token refreshed, and AUTH is
// repeated only if that gave a new one. After a later success the status is empty again. With a
// token set but no token mechanism offered, PLAIN is not tried. Failed logins still end with QUIT.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, SessionSaslTest,
    testing::Values(
        SaslCase{"ScramVerified",
                 Join({Offering("PLAIN LOGIN SCRAM-SHA-256"),
                       {ScramFirst(),
                        {B64(kClientFinal) + "\r\n", "334 " + B64(kServerFinal) + "\r\n"},
                        {"\r\n", "235 2.7.0 ok\r\n"},
                        QuitStep()}}),
                 kIn},
        // A server that cannot prove it knows the password: no fallback.
        SaslCase{"ScramWrongServerSignature",
                 Join({Offering("PLAIN SCRAM-SHA-256"),
                       {ScramFirst(),
                        {B64(kClientFinal) + "\r\n",
                         "334 " + B64("v=AAAATRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=") + "\r\n"},
                        {"*\r\n", "501 5.7.0 cancelled\r\n"},
                        QuitStep()}}),
                 {SmtpOutcome::kLoginRefused, -1, "501 5.7.0 cancelled"}, SmtpLoginFailure::kServerUnproven},
        SaslCase{"Scram535ThenPlain",
                 Join({Offering("SCRAM-SHA-256 PLAIN"),
                       {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "535 5.7.8 no scram secret\r\n"},
                        {kPlainLine, "235 2.7.0 ok\r\n"},
                        QuitStep()}}),
                 kIn},
        SaslCase{"ScramProof535ThenLogin",
                 Join({Offering("SCRAM-SHA-256 LOGIN"),
                       {ScramFirst(),
                        {B64(kClientFinal) + "\r\n", "535 5.7.8 Error: authentication failed\r\n"},
                        {"AUTH LOGIN\r\n", "334 " + B64("Username:") + "\r\n"},
                        {B64("user") + "\r\n", "334 " + B64("Password:") + "\r\n"},
                        {B64("pencil") + "\r\n", "535 5.7.8 Error: authentication failed\r\n"},
                        QuitStep()}}),
                 {SmtpOutcome::kLoginRefused, -1, "535 5.7.8 Error: authentication failed"},
                 SmtpLoginFailure::kRefused},
        SaslCase{"OAuthBearerPreferred",
                 Join({Offering("XOAUTH2 OAUTHBEARER PLAIN"), {{Bearer("tok"), "235 2.7.0 ok\r\n"}, QuitStep()}}),
                 kIn, SmtpLoginFailure::kNone, "", {"tok"}},
        SaslCase{"XOAuth2",
                 Join({Offering("PLAIN XOAUTH2"),
                       {{"AUTH XOAUTH2 " + B64("user=user\x01" "auth=Bearer tok\x01\x01") + "\r\n", "235 ok\r\n"},
                        QuitStep()}}),
                 kIn, SmtpLoginFailure::kNone, "", {"tok"}},
        SaslCase{"TokenRefusedWithStatus",
                 Join({Offering("OAUTHBEARER"),
                       {{Bearer("old"), "334 " + B64(kRefusalJson) + "\r\n"},
                        {"AQ==\r\n", "535 5.7.8 Username and Password not accepted\r\n"},
                        QuitStep()}}),
                 {SmtpOutcome::kLoginRefused, -1, "535 5.7.8 Username and Password not accepted"},
                 SmtpLoginFailure::kOAuth2Refused, "invalid_token", {"old"}, 1},
        SaslCase{"XOAuth2RefusedAnswersEmpty",
                 Join({Offering("XOAUTH2"),
                       {{"AUTH XOAUTH2 " + B64("user=user\x01" "auth=Bearer old\x01\x01") + "\r\n",
                         "334 " + B64(R"({"status":"400"})") + "\r\n"},
                        {"\r\n", "535 5.7.8 no\r\n"},
                        QuitStep()}}),
                 {SmtpOutcome::kLoginRefused, -1, "535 5.7.8 no"}, SmtpLoginFailure::kOAuth2Refused, "400", {"old"}, 1},
        SaslCase{"RefreshedOnTheSameConnection",
                 Join({Offering("OAUTHBEARER"),
                       {{Bearer("old"), "334 " + B64(kRefusalJson) + "\r\n"},
                        {"AQ==\r\n", "535 5.7.8 no\r\n"},
                        {Bearer("new"), "235 2.7.0 ok\r\n"},
                        QuitStep()}}),
                 kIn, SmtpLoginFailure::kNone, "", {"old", "new"}, 1},
        SaslCase{"NoTokenMechanism", Join({Offering("PLAIN LOGIN"), {QuitStep()}}),
                 {SmtpOutcome::kLoginRefused, -1, "250-test\r\n250 AUTH PLAIN LOGIN"},
                 SmtpLoginFailure::kOAuth2NotOffered, "", {"tok"}}),
    [](const testing::TestParamInfo<SaslCase>& info) { return std::string(info.param.name); });

}  // namespace
