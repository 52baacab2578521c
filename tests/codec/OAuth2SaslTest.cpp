// The OAuth 2.0 mechanisms' texts, the mechanism a server's list gives, and
// the status read from an error challenge's JSON.
#include <gtest/gtest.h>

#include <string>

#include "codec/OAuth2Sasl.h"
#include "codec/SaslText.h"

namespace {

using Codec::SaslMechanism;

TEST(OAuth2SaslTest, InitialResponses) {
  EXPECT_EQ(Codec::OAuth2InitialResponse(SaslMechanism::kXOAuth2, "bob@example.com", "ya29.tok").View(),
            std::string_view("user=bob@example.com\x01" "auth=Bearer ya29.tok\x01\x01"));
  EXPECT_EQ(Codec::OAuth2InitialResponse(SaslMechanism::kOAuthBearer, "b,o=b", "tok").View(),
            std::string_view("n,a=b=2Co=3Db,\x01" "auth=Bearer tok\x01\x01"));
  EXPECT_EQ(Codec::OAuth2ErrorAnswer(SaslMechanism::kOAuthBearer), std::string_view("\x01", 1));
  EXPECT_EQ(Codec::OAuth2ErrorAnswer(SaslMechanism::kXOAuth2), "");
}

TEST(OAuth2SaslTest, MechanismChoice) {
  const struct {
    const char* offered;
    SaslMechanism token;
    SaslMechanism password;
  } cases[] = {
      {"PLAIN LOGIN", SaslMechanism::kNone, SaslMechanism::kPlain},
      {"XOAUTH2 PLAIN OAUTHBEARER", SaslMechanism::kOAuthBearer, SaslMechanism::kPlain},
      {"xoauth2 scram-sha-256", SaslMechanism::kXOAuth2, SaslMechanism::kScramSha256},
      {"SCRAM-SHA-256-PLUS SCRAM-SHA-1", SaslMechanism::kNone, SaslMechanism::kNone},
      {" \tPLAIN\t SCRAM-SHA-256 ", SaslMechanism::kNone, SaslMechanism::kScramSha256},
      {"", SaslMechanism::kNone, SaslMechanism::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Codec::ChooseTokenMechanism(c.offered), c.token) << c.offered;
    EXPECT_EQ(Codec::ChoosePasswordMechanism(c.offered), c.password) << c.offered;
  }
}

TEST(OAuth2SaslTest, ErrorStatus) {
  const struct {
    const char* json;
    const char* status;
  } cases[] = {
      {R"({"status":"invalid_token","schemes":"bearer","scope":"mail"})", "invalid_token"},
      {R"( { "scope" : ["a", {"status":"inner"}], "n": -1.5e3, "t": true, "status" : "400" } )", "400"},
      {R"({"status":"a\"b\\c\u0041"})", "a\"b\\c\\u0041"},
      {R"({"status":400})", ""},
      {R"({"schemes":"bearer"})", ""},
      {R"(["status","x"])", ""},
      {R"({"status":"unterminated)", ""},
      {R"({"x":{"y":)", ""},
      {"", ""},
      {"not json", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Codec::OAuth2ErrorStatus(c.json), c.status) << c.json;
  // A nesting deeper than the reader follows is given up on, not recursed into.
  EXPECT_EQ(Codec::OAuth2ErrorStatus("{\"a\":" + std::string(100000, '[') + ",\"status\":\"x\"}"), "");
}

TEST(OAuth2SaslTest, ChallengesAndCredentialLines) {
  std::string decoded;
  EXPECT_TRUE(Codec::DecodeChallenge("eyJzdGF0dXMiOiI0MDEifQ==", decoded));
  EXPECT_EQ(decoded, R"({"status":"401"})");
  EXPECT_TRUE(Codec::DecodeChallenge("", decoded));
  EXPECT_EQ(decoded, "");
  for (const char* bad : {"eyJzdGF0dXMiOiI0MDEifQ", "eyJz dGF0", "eyJ*", "===="}) {
    EXPECT_FALSE(Codec::DecodeChallenge(bad, decoded)) << bad;
  }
  EXPECT_EQ(Codec::Base64SecretLine("AUTH PLAIN ", std::string_view("\0u\0p", 4)).View(), "AUTH PLAIN AHUAcA==\r\n");
  EXPECT_EQ(Codec::Base64SecretLine("AUTH X ", "", true).View(), "AUTH X =\r\n");
  EXPECT_EQ(Codec::Base64SecretLine({}, "").View(), "\r\n");
}

}  // namespace
