// POP3 SASL on transcripts: which mechanism CAPA's list gives, SCRAM-SHA-256
// with the server's proof checked, the fallback after a plain refusal, the
// OAuth 2.0 mechanisms with their error challenge and the refreshed token,
// and the plaintext login that stays USER/PASS. Every case runs whole and
// with the server's stream cut at each offset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/Base64.h"
#include "net/MemoryChannel.h"
#include "pop3/PopClient.h"
#include "support/BorrowedChannel.h"

namespace {

using Steps = std::vector<CMemoryChannel::Step>;

// Codec::AppendBase64 adds to an existing string; this wrapper gives a fresh one, so that a
// transcript step can be written as a single expression.
std::string B64(std::string_view text) {
  std::string out;
  Codec::AppendBase64(out, text);
  return out;
}

// RFC 7677's exchange: user "user", password "pencil".
constexpr const char* kNonce = "rOprNGfwEbeRWgbNEkqO";
// Carries the same nonce text as kNonce. Run() gives that nonce to the client, so this message can
// be compared byte for byte.
const std::string kClientFirst = "n,,n=user,r=rOprNGfwEbeRWgbNEkqO";
// The nonce here begins with the client's own and goes on with the server's part.
// ScramNonceNotOurs sends one that does not begin that way and expects the exchange to be
// cancelled.
const std::string kServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
// The proof after "p=" depends on the password, the salt, the iteration count and both nonces. A
// change to any of these in the other constants makes this line and kServerFinal wrong, and they
// must then be computed anew.
const std::string kClientFinal =
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
// The server's own proof, derived from the same password and the same messages.
// ScramWrongServerSignature alters its first characters to get a signature that must fail.
const std::string kServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

// An empty list leaves out the whole SASL line, not just its names. Capa("PLAIN") gives "+OK",
// "USER", "SASL PLAIN" and the closing ".", each ended by CRLF.
std::string Capa(const std::string& sasl) {
  return "+OK\r\nUSER\r\n" + (sasl.empty() ? "" : "SASL " + sasl + "\r\n") + ".\r\n";
}

// Puts the greeting and the CAPA exchange before the steps of a case. The greeting's step expects
// no bytes, because in POP3 the server speaks first. Cases where CAPA is refused or never sent
// write out their whole transcript instead.
Steps Greeted(const std::string& sasl, Steps more) {
  Steps steps{{"", "+OK ready\r\n"}, {"capa\r\n", Capa(sasl)}};
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// Stops after the server's proof, which comes in a "+ " challenge and not in the +OK. The login is
// therefore not finished here: the caller adds the client's empty answer and the server's last
// reply.
Steps ScramUpToFinal() {
  return {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "+ " + B64(kServerFirst) + "\r\n"},
          {B64(kClientFinal) + "\r\n", "+ " + B64(kServerFinal) + "\r\n"}};
}

// A token source that walks through a fixed list. The list must not be empty, since Token() reads
// the current entry without a check. The view it returns points into m_tokens, which does not
// change after construction, so an earlier view stays valid across Refresh().
class CTokens final : public Common::IOAuth2TokenSource {
 public:
  explicit CTokens(std::vector<std::string> tokens) : m_tokens(std::move(tokens)) {}
  std::string_view Token() const override { return m_tokens[m_nAt]; }
  // Counts the call before it looks for a next token, so a refresh that fails is counted too. With
  // {"old"} the first call returns false and leaves "old" current, with m_nRefreshes at 1; with
  // {"old", "new"} it returns true and moves on to "new".
  bool Refresh() override {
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

// One scripted login and what it must end with. The members with defaults come last, so a password
// case can stop after the reply, while an OAuth 2.0 case goes on to the status, the tokens and the
// refresh count.
struct SaslCase {
  const char* name;
  // One transcript per connection the login opens.
  std::vector<Steps> connections;
  PopOutcome outcome;
  // Compared with its CRLF included. It is empty after a login, and also when the server said +OK
  // without having proved itself.
  std::string reply;        // the refusal the outcome carries
  std::string status = {};  // the OAuth 2.0 status
  std::vector<std::string> tokens = {};
  // When false, the client is expected to send USER right after the greeting, without asking for
  // CAPA.
  bool bSaslOnPlaintext = true;
  // The expected calls of Refresh(), successful or not. A refused single token therefore still
  // gives 1.
  int refreshes = 0;
};

void PrintTo(const SaslCase& c, std::ostream* os) { *os << c.name; }

// Hands out the scripted channels in order, one for each Connect(). The client gets only a
// borrowing wrapper; the channels stay with Run(), which reads what was sent on them after the
// login.
class CConnections final : public IChannelConnector {
 public:
  explicit CConnections(std::vector<std::unique_ptr<CMemoryChannel>>& channels) : m_channels(channels) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override {
    // Once the script has no connection left, a further attempt gets no channel, and m_nNext stays
    // at the number handed out.
    if (m_nNext >= m_channels.size()) return nullptr;
    return std::make_unique<CBorrowedChannel>(*m_channels[m_nNext++]);
  }
  size_t m_nNext = 0;

 private:
  std::vector<std::unique_ptr<CMemoryChannel>>& m_channels;
};

class PopSaslTest : public ::testing::TestWithParam<SaslCase> {
 protected:
  // Plays one case with fresh channels, tokens and client, so nothing carries over from one split
  // to the next. Split 0 means that the server's stream arrives uncut.
  void Run(const SaslCase& c, size_t split) {
    std::vector<std::unique_ptr<CMemoryChannel>> channels;
    for (size_t i = 0; i < c.connections.size(); ++i) {
      channels.push_back(std::make_unique<CMemoryChannel>(c.connections[i]));
      // Every connection but the last is closed by the server after its
      // last reply.
      if (i + 1 < c.connections.size()) channels.back()->CloseAfterPending();
      // These cases depend on no clock, so the wait hook has nothing to advance.
      channels.back()->m_onWait = [](uint32_t) {};
    }
    // Only the first connection is cut. The offset counts the server's bytes on that connection,
    // as RunsAsScripted adds them up.
    if (split != 0) channels.front()->SplitAt(split);
    CConnections connector(channels);
    // A case without tokens gets a list with one empty token, because CTokens needs an entry to
    // return.
    CTokens tokens(c.tokens.empty() ? std::vector<std::string>{""} : c.tokens);
    CPopClient client;
    client.SetConnector(&connector);
    client.SetSaslOnPlaintext(c.bSaslOnPlaintext);
    // The nonce is fixed because a random one would change the first message and, through it, the
    // proof in kClientFinal.
    client.SetScramNonce(kNonce);
    client.SetTokenSource(&tokens);
    const PopLoginOutcome outcome = client.Login("mail.example", 110, "user", "pencil");
    EXPECT_EQ(outcome.eOutcome, c.outcome);
    EXPECT_EQ(outcome.strReply, c.reply);
    EXPECT_EQ(outcome.strAuthStatus, c.status);
    EXPECT_EQ(tokens.m_nRefreshes, c.refreshes);
    // Shows that each scripted connection was really opened: a login that ends on the first one
    // fails a case written with two.
    EXPECT_EQ(connector.m_nNext, c.connections.size());
    for (size_t i = 0; i < channels.size(); ++i) {
      std::string expected;
      // The expected bytes of all steps are joined and compared with everything sent, so a step
      // the client never reached shows up as missing text even when no single step mismatched.
      for (const CMemoryChannel::Step& step : c.connections[i]) expected += step.strExpect;
      EXPECT_EQ(channels[i]->m_strSent, expected) << "connection " << i;
      EXPECT_TRUE(channels[i]->m_mismatches.empty()) << "connection " << i;
    }
    EXPECT_EQ(client.State(), c.outcome == PopOutcome::kLoggedIn ? PopState::kTransaction : client.State());
  }
};

// Runs the case uncut first, then once for each offset inside the first connection's replies.
// Offsets go from 1 to bytes - 1, so both parts hold at least one byte. PlaintextStaysUserPass has
// replies of 11, 5 and 8 bytes, 24 in all, and is cut at 1 to 23.
TEST_P(PopSaslTest, RunsAsScripted) {
  const SaslCase& c = GetParam();
  size_t bytes = 0;
  for (const CMemoryChannel::Step& step : c.connections.front()) bytes += step.strReply.size();
  Run(c, 0);
  // The loop ends at the first failure, since a broken case would otherwise report much the same
  // error for nearly every offset.
  for (size_t split = 1; split < bytes && !HasFailure(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    Run(c, split);
  }
}

// Long enough to pass the limit of 255 octets by itself. With the 24 bytes Bearer() puts around it
// the text is 324 bytes, which base64 turns into 432.
const std::string kLongToken(300, 't');
// TokenRefusedWithStatus expects the "status" value from here as the outcome's strAuthStatus.
const std::string kRefusalJson = R"({"status":"invalid_token","schemes":"bearer","scope":"mail"})";

std::string Bearer(const std::string& token) {
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the "a" of "auth" is one. Fields end with the byte 0x01, and a second one closes the
  // message.
  return B64("n,a=user,\x01" "auth=Bearer " + token + "\x01\x01");
}

// The order of names in the server's list does not decide: SCRAM is taken although PLAIN stands
// before it, and OAUTHBEARER although XOAUTH2 does. A case with a token never falls back to the
// password, so NoTokenMechanism expects nothing to be sent after CAPA. The last argument makes
// each case's name the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, PopSaslTest,
    ::testing::Values(
        SaslCase{"ScramVerified",
                 {Greeted("PLAIN SCRAM-SHA-256",
                          [] {
                            // Built in a lambda because a braced list cannot take over the steps
                            // of ScramUpToFinal() and add one more.
                            Steps s = ScramUpToFinal();
                            // The empty line is the client's answer to a proof it has accepted;
                            // only then does the server say +OK.
                            s.push_back({"\r\n", "+OK in\r\n"});
                            return s;
                          }())},
                 PopOutcome::kLoggedIn, ""},
        // A server that cannot prove it knows the password: cancelled, no
        // fallback to a mechanism that would hand it the password.
        SaslCase{"ScramWrongServerSignature",
                 {Greeted("PLAIN SCRAM-SHA-256",
                          {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "+ " + B64(kServerFirst) + "\r\n"},
                           {B64(kClientFinal) + "\r\n",
                            "+ " + B64("v=AAAATRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=") + "\r\n"},
                           {"*\r\n", "-ERR cancelled\r\n"}})},
                 PopOutcome::kServerUnproven, "-ERR cancelled\r\n"},
        SaslCase{"ScramInWithoutProof",
                 {Greeted("SCRAM-SHA-256",
                          {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "+ " + B64(kServerFirst) + "\r\n"},
                           {B64(kClientFinal) + "\r\n", "+OK in\r\n"}})},
                 PopOutcome::kServerUnproven, ""},
        SaslCase{"ScramNonceNotOurs",
                 {Greeted("SCRAM-SHA-256",
                          {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n",
                            "+ " + B64("r=someoneelse,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096") + "\r\n"},
                           {"*\r\n", "-ERR cancelled\r\n"}})},
                 PopOutcome::kServerUnproven, "-ERR cancelled\r\n"},
        SaslCase{"ScramServerError",
                 {Greeted("PLAIN SCRAM-SHA-256",
                          {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "+ " + B64(kServerFirst) + "\r\n"},
                           {B64(kClientFinal) + "\r\n", "+ " + B64("e=invalid-proof") + "\r\n"},
                           {"*\r\n", "-ERR [AUTH] failed\r\n"}})},
                 PopOutcome::kPasswordRefused, "-ERR [AUTH] failed\r\n"},
        // A plain -ERR (no SCRAM secret for the user): PLAIN once more.
        SaslCase{"ScramRefusedThenPlain",
                 {Greeted("SCRAM-SHA-256 PLAIN",
                          {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "-ERR [AUTH] no scram\r\n"},
                           {"AUTH PLAIN AHVzZXIAcGVuY2ls\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, ""},
        SaslCase{"ScramProofRefusedThenUserPass",
                 {Greeted("SCRAM-SHA-256",
                          {{"AUTH SCRAM-SHA-256 " + B64(kClientFirst) + "\r\n", "+ " + B64(kServerFirst) + "\r\n"},
                           {B64(kClientFinal) + "\r\n", "-ERR [AUTH] failed\r\n"},
                           {"user user\r\n", "+OK\r\n"},
                           {"pass pencil\r\n", "-ERR [AUTH] wrong\r\n"}})},
                 PopOutcome::kPasswordRefused, "-ERR [AUTH] wrong\r\n"},
        SaslCase{"PlainRefused",
                 {Greeted("PLAIN LOGIN", {{"AUTH PLAIN AHVzZXIAcGVuY2ls\r\n", "-ERR [AUTH] Authentication failed.\r\n"}})},
                 PopOutcome::kPasswordRefused, "-ERR [AUTH] Authentication failed.\r\n"},
        SaslCase{"NoSaslLine",
                 {Greeted("", {{"user user\r\n", "+OK\r\n"}, {"pass pencil\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, ""},
        SaslCase{"CapaRefused",
                 {{{"", "+OK ready\r\n"},
                   {"capa\r\n", "-ERR what\r\n"},
                   {"user user\r\n", "+OK\r\n"},
                   {"pass pencil\r\n", "+OK in\r\n"}}},
                 PopOutcome::kLoggedIn, ""},
        // Plaintext: exactly the bytes of old, no CAPA.
        SaslCase{"PlaintextStaysUserPass",
                 {{{"", "+OK ready\r\n"}, {"user user\r\n", "+OK\r\n"}, {"pass pencil\r\n", "+OK in\r\n"}}},
                 PopOutcome::kLoggedIn, "", "", {}, false},
        SaslCase{"OAuthBearerPreferred",
                 {Greeted("XOAUTH2 OAUTHBEARER PLAIN", {{"AUTH OAUTHBEARER " + Bearer("tok") + "\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, "", "", {"tok"}},
        SaslCase{"XOAuth2",
                 {Greeted("PLAIN XOAUTH2",
                          {{"AUTH XOAUTH2 " + B64("user=user\x01" "auth=Bearer tok\x01\x01") + "\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, "", "", {"tok"}},
        // Past 255 octets the response waits for the empty challenge.
        SaslCase{"LongTokenAfterEmptyChallenge",
                 {Greeted("OAUTHBEARER", {{"AUTH OAUTHBEARER\r\n", "+ \r\n"}, {Bearer(kLongToken) + "\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, "", "", {kLongToken}},
        SaslCase{"TokenRefusedWithStatus",
                 {Greeted("OAUTHBEARER",
                          {{"AUTH OAUTHBEARER " + Bearer("old") + "\r\n", "+ " + B64(kRefusalJson) + "\r\n"},
                           {"AQ==\r\n", "-ERR [AUTH] Authentication failed.\r\n"}})},
                 PopOutcome::kOAuth2Refused, "-ERR [AUTH] Authentication failed.\r\n", "invalid_token", {"old"}, true, 1},
        SaslCase{"XOAuth2RefusedAnswersEmpty",
                 {Greeted("XOAUTH2",
                          {{"AUTH XOAUTH2 " + B64("user=user\x01" "auth=Bearer old\x01\x01") + "\r\n",
                            "+ " + B64(R"({"status":"401"})") + "\r\n"},
                           {"\r\n", "-ERR no\r\n"}})},
                 PopOutcome::kOAuth2Refused, "-ERR no\r\n", "401", {"old"}, true, 1},
        // The refreshed token on the same connection.
        SaslCase{"RefreshedOnTheSameConnection",
                 {Greeted("OAUTHBEARER",
                          {{"AUTH OAUTHBEARER " + Bearer("old") + "\r\n", "+ " + B64(kRefusalJson) + "\r\n"},
                           {"AQ==\r\n", "-ERR failed\r\n"},
                           {"capa\r\n", Capa("OAUTHBEARER")},
                           {"AUTH OAUTHBEARER " + Bearer("new") + "\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, "", "", {"old", "new"}, true, 1},
        // The server closed after refusing (seen when CAPA goes unanswered):
        // the new token on a new connection.
        SaslCase{"RefreshedOnANewConnection",
                 {Greeted("OAUTHBEARER",
                          {{"AUTH OAUTHBEARER " + Bearer("old") + "\r\n", "-ERR bye\r\n"}, {"capa\r\n", ""}}),
                  Greeted("OAUTHBEARER", {{"AUTH OAUTHBEARER " + Bearer("new") + "\r\n", "+OK in\r\n"}})},
                 PopOutcome::kLoggedIn, "", "", {"old", "new"}, true, 1},
        SaslCase{"NoTokenMechanism",
                 {Greeted("PLAIN SCRAM-SHA-256", {})}, PopOutcome::kOAuth2NotOffered, "", "", {"tok"}},
        SaslCase{"ChallengeNoBase64",
                 {Greeted("OAUTHBEARER",
                          {{"AUTH OAUTHBEARER " + Bearer("tok") + "\r\n", "+ {not base64}\r\n"},
                           {"*\r\n", "-ERR cancelled\r\n"}})},
                 PopOutcome::kOAuth2Refused, "-ERR cancelled\r\n", "", {"tok"}, true, 1}),
    [](const ::testing::TestParamInfo<SaslCase>& info) { return std::string(info.param.name); });

}  // namespace
