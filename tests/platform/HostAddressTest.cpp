/*
 * Resolves loopback literals and hosts that cannot resolve, checking the family, the single result
 * and the bracketed IPv6 form.
 */
#include "platform/HostAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(HostAddressResolveTest, LoopbackLiteralsResolveToTheirFamily) {
  const auto v4 = Platform::ResolveHost("127.0.0.1", 110);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].family, Platform::AddressFamily::kIpv4);
  EXPECT_EQ(Platform::FormatAddress(v4[0]), "127.0.0.1:110");
  const auto v6 = Platform::ResolveHost("::1", 25);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].family, Platform::AddressFamily::kIpv6);
  EXPECT_EQ(Platform::FormatAddress(v6[0]), "[::1]:25");
  // The .invalid domain is reserved and never delegated, so the lookup fails, which shows as an
  // empty list.
  EXPECT_TRUE(Platform::ResolveHost("no-such-host.invalid", 25).empty());
  EXPECT_TRUE(Platform::ResolveHost("", 25).empty());
}

}  // namespace
