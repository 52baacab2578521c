// The EHLO name: the host name, the canonical name or the local address
// literal, from names handed in.
#include <gtest/gtest.h>

#include <string>

#include "smtp/HelloName.h"

namespace {

struct HelloCase {
  const char* name;
  const char* host;
  const char* canonical;  // null: the lookup must not be made
  const char* local;
  const char* expected;
};

void PrintTo(const HelloCase& c, std::ostream* os) { *os << c.name; }

class HelloNameTest : public testing::TestWithParam<HelloCase> {};

TEST_P(HelloNameTest, PicksTheFirstQualifiedName) {
  const HelloCase& c = GetParam();
  bool bAsked = false;
  const std::string chosen = ChooseHelloName(
      c.host,
      [&] {
        bAsked = true;
        return std::string(c.canonical != nullptr ? c.canonical : "");
      },
      c.local);
  EXPECT_EQ(chosen, c.expected);
  if (c.canonical == nullptr) {
    EXPECT_FALSE(bAsked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, HelloNameTest,
    testing::Values(
        HelloCase{"HostNameWithADot", "mail.example.com", nullptr, "192.0.2.1", "mail.example.com"},
        HelloCase{"CanonicalNameWithADot", "pc", "pc.example.com", "192.0.2.1", "pc.example.com"},
        HelloCase{"Ipv4LiteralWhenNoNameIsQualified", "pc", "pc", "192.0.2.1", "[192.0.2.1]"},
        HelloCase{"Ipv6LiteralIsTagged", "pc", "", "2001:db8::1", "[IPv6:2001:db8::1]"},
        HelloCase{"ScopeOfALinkLocalAddressIsLeftOut", "pc", "", "fe80::1%eth0", "[IPv6:fe80::1]"},
        HelloCase{"MappedIpv4IsWrittenAsIpv4", "pc", "", "::ffff:192.0.2.1", "[192.0.2.1]"},
        // A dot alone does not make a name: it must be one a greeting can
        // carry.
        HelloCase{"HostNameWithABlankIsPassedOver", "my pc.lan", "", "192.0.2.1", "[192.0.2.1]"},
        HelloCase{"TrailingDotIsNotQualified", "pc.", "", "192.0.2.1", "[192.0.2.1]"},
        // Without a local address (no connection yet): the old greeting.
        HelloCase{"NoAddressFallsBackToTheHostName", "pc", "", "", "pc"},
        HelloCase{"NoAddressAndAnUnsendableHostName", "my pc", "", "", "localhost"},
        HelloCase{"NoAddressAndNoHostName", "", "", "", "localhost"}),
    [](const testing::TestParamInfo<HelloCase>& info) { return std::string(info.param.name); });

}  // namespace
