#include "common/ServerAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AddressCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
};

class ServerAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressTest, Parses) {
  std::string host;
  int port = 0;
  const AddressCase& c = GetParam();
  ASSERT_EQ(Common::ParseHostAddress(c.text, host, port), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(host, c.host);
  EXPECT_EQ(port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ServerAddressTest,
    ::testing::Values(AddressCase{"mail.example", true, "mail.example", -1},
                      AddressCase{"mail.example:2525", true, "mail.example", 2525},
                      AddressCase{"192.0.2.1:110", true, "192.0.2.1", 110},
                      AddressCase{"192.0.2.1", true, "192.0.2.1", -1},
                      AddressCase{"[2001:db8::1]:995", true, "2001:db8::1", 995},
                      AddressCase{"[::1]", true, "::1", -1}, AddressCase{"::1", true, "::1", -1},
                      AddressCase{"2001:db8::1", true, "2001:db8::1", -1},
                      AddressCase{"::ffff:192.0.2.1", true, "::ffff:192.0.2.1", -1},
                      AddressCase{"host:65535", true, "host", 65535}, AddressCase{"", false, "", 0},
                      AddressCase{"host:0", false, "", 0}, AddressCase{"host:65536", false, "", 0},
                      AddressCase{"host:", false, "", 0}, AddressCase{"host:x1", false, "", 0},
                      AddressCase{":110", false, "", 0}, AddressCase{"[]:110", false, "", 0},
                      AddressCase{"[::1", false, "", 0}, AddressCase{"[::1]x", false, "", 0},
                      AddressCase{"[::1]:0", false, "", 0}, AddressCase{"bad host", false, "", 0},
                      AddressCase{"evil\r\nhost", false, "", 0}, AddressCase{"a:b:c", false, "", 0},
                      AddressCase{"::1:110x", false, "", 0}));

// The forms a resolver takes as IPv6 literals, and the near misses it
// refuses: a bare text with several colons is only an address when it is one.
TEST(Ipv6LiteralTest, AcceptsTheResolversForms) {
  const struct {
    const char* text;
    bool literal;
  } cases[] = {
      {"::", true},
      {"::1", true},
      {"1::", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7::", true},
      {"::2:3:4:5:6:7:8", true},
      {"FFFF:abcd::0", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"::1.2.3.4", true},
      {"::ffff:255.255.255.255", true},
      {"1:2:3:4:5:6:7", false},        // too few groups, no "::"
      {"1:2:3:4:5:6:7:8:9", false},    // too many
      {"1:2:3:4:5:6:7::8", false},     // "::" standing for no group
      {"1::2::3", false},              // "::" twice
      {":::", false},
      {":1::2", false},                // a lone leading colon
      {"1::2:", false},                // a lone trailing colon
      {"12345::1", false},             // five hex digits
      {"g::1", false},
      {"1:2:3:4:5:6:7:1.2.3.4", false},  // IPv4 tail beyond 128 bits
      {"::1.2.3", false},
      {"::1.2.3.256", false},
      {"::1.02.3.4", false},           // leading zero in an octet
      {"::1.2.3.4:5", false},          // the IPv4 tail must end the text
      {"fe80::1%eth0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Common::IsIpv6Literal(c.text), c.literal) << c.text;
}

TEST(SplitServerAddressTest, DefaultPortAndTextThatIsNoAddress) {
  const struct {
    const char* text;
    int defaultPort;
    const char* host;
    int port;
  } cases[] = {
      {"mail.example", 110, "mail.example", 110},
      {"mail.example:2525", 110, "mail.example", 2525},
      {"[::1]:25", 0, "::1", 25},
      {"::1", 0, "::1", 0},
      // No address: the whole text is the host, the default port is used.
      {"bad host:99", 110, "bad host:99", 110},
      {"host:0", 25, "host:0", 25},
      {"", 110, "", 110},
  };
  for (const auto& c : cases) {
    std::string host = "stale";
    int port = -7;
    Common::SplitServerAddress(c.text, c.defaultPort, host, port);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace

// Schemes pick the security and its port; a bare address keeps the old
// reading (even a malformed one stays whole as the host); anything that
// would carry credentials or belongs to the other protocol is refused.
TEST(ServerEndpointTest, SchemesPickSecurityAndPort) {
  using Common::MailProtocol;
  using Common::ServerSecurity;
  const struct {
    const char* text;
    MailProtocol protocol;
    bool ok;
    const char* host;
    int port;
    ServerSecurity security;
  } cases[] = {
      {"mail.example", MailProtocol::kPop3, true, "mail.example", 110, ServerSecurity::kPlain},
      {"mail.example:1110", MailProtocol::kPop3, true, "mail.example", 1110, ServerSecurity::kPlain},
      {"bad host", MailProtocol::kPop3, true, "bad host", 110, ServerSecurity::kPlain},
      {"pop3s://mail.example", MailProtocol::kPop3, true, "mail.example", 995, ServerSecurity::kImplicitTls},
      {"POP3S://mail.example:1995/", MailProtocol::kPop3, true, "mail.example", 1995, ServerSecurity::kImplicitTls},
      {"pop3+starttls://[::1]", MailProtocol::kPop3, true, "::1", 110, ServerSecurity::kStartTls},
      {"smtps://192.0.2.1", MailProtocol::kSmtp, true, "192.0.2.1", 465, ServerSecurity::kImplicitTls},
      {"smtp+starttls://mail.example", MailProtocol::kSmtp, true, "mail.example", 587, ServerSecurity::kStartTls},
      {"smtp+starttls://[2001:db8::1]:2587", MailProtocol::kSmtp, true, "2001:db8::1", 2587,
       ServerSecurity::kStartTls},
      {"smtps://mail.example", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
      {"pop3s://mail.example", MailProtocol::kSmtp, false, "", 0, ServerSecurity::kPlain},
      {"pop3://mail.example", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
      {"pop3s://user:secret@mail.example", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
      {"smtps://user@mail.example:465", MailProtocol::kSmtp, false, "", 0, ServerSecurity::kPlain},
      {"pop3s://mail.example/INBOX", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
      {"pop3s://", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
      {"pop3s://mail.example:0", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
      {"pop3s://bad host", MailProtocol::kPop3, false, "", 0, ServerSecurity::kPlain},
  };
  for (const auto& c : cases) {
    Common::ServerEndpoint endpoint;
    ASSERT_EQ(Common::ParseServerEndpoint(c.text, c.protocol, 110, endpoint), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(endpoint.strHost, c.host) << c.text;
    EXPECT_EQ(endpoint.nPort, c.port) << c.text;
    EXPECT_EQ(endpoint.eSecurity, c.security) << c.text;
  }
}

// What status lines and messages show of an address: never the password of
// its user-info part, wherever that part's bounds could be misread; nothing
// else changed.
TEST(ServerAddressForDisplayTest, HidesThePasswordOfTheUserInfoOnly) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"pop3s://bob:S3cretPw@host", "pop3s://bob:***@host"},
      {"smtp+starttls://bob:S3cretPw@[::1]:2587", "smtp+starttls://bob:***@[::1]:2587"},
      {"bob:S3cretPw@host:110", "bob:***@host:110"},  // a bare address
      {"pop3s://bob:p@ss@host", "pop3s://bob:***@host"},  // the last "@" ends the user-info
      {"pop3s://bob:p:w/x?y#z@host", "pop3s://bob:***@host"},
      {"bob:a://b@host", "bob:***@host"},  // "bob:a" is no scheme
      {"pop3s://bob:\x81@host", "pop3s://bob:***@host"},  // a lone lead byte before the "@"
      {"pop3s://bob:@host", "pop3s://bob:***@host"},
      {"pop3s://bob@host", "pop3s://bob@host"},  // a user without password
      {"pop3s://host:995", "pop3s://host:995"},
      {"[2001:db8::1]:110", "[2001:db8::1]:110"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Common::ServerAddressForDisplay(c.text), c.shown) << c.text;
}
