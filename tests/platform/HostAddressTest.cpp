#include <gtest/gtest.h>

#include <string>

#include "platform/HostAddress.h"

namespace {

struct AddressCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
};

class HostAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HostAddressTest, Parses) {
  std::string host;
  int port = 0;
  const AddressCase& c = GetParam();
  ASSERT_EQ(Platform::ParseHostAddress(c.text, host, port), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(host, c.host);
  EXPECT_EQ(port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HostAddressTest,
    ::testing::Values(AddressCase{"mail.example", true, "mail.example", -1},
                      AddressCase{"mail.example:2525", true, "mail.example", 2525},
                      AddressCase{"192.0.2.1:110", true, "192.0.2.1", 110},
                      AddressCase{"192.0.2.1", true, "192.0.2.1", -1},
                      AddressCase{"[2001:db8::1]:995", true, "2001:db8::1", 995},
                      AddressCase{"[::1]", true, "::1", -1}, AddressCase{"::1", true, "::1", -1},
                      AddressCase{"2001:db8::1", true, "2001:db8::1", -1}, AddressCase{"", false, "", 0},
                      AddressCase{"host:0", false, "", 0}, AddressCase{"host:65536", false, "", 0},
                      AddressCase{"host:", false, "", 0}, AddressCase{"host:x1", false, "", 0},
                      AddressCase{"[::1", false, "", 0}, AddressCase{"[::1]x", false, "", 0},
                      AddressCase{"bad host", false, "", 0}, AddressCase{"evil\r\nhost", false, "", 0},
                      AddressCase{"a:b:c", false, "", 0}));

TEST(HostAddressResolveTest, LoopbackLiteralsResolveToTheirFamily) {
  const auto v4 = Platform::ResolveHost("127.0.0.1", 110);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].nFamily, AF_INET);
  EXPECT_EQ(Platform::FormatAddress(v4[0]), "127.0.0.1:110");
  const auto v6 = Platform::ResolveHost("::1", 25);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(Platform::FormatAddress(v6[0]), "[::1]:25");
  EXPECT_TRUE(Platform::ResolveHost("no-such-host.invalid", 25).empty());
}

}  // namespace
