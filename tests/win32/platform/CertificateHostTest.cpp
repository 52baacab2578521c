// The host check of a server certificate on Windows, where Schannel leaves
// it to us: names with whole-label wildcards only, the common name only
// without dNSName entries, addresses against iPAddress entries alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/CertificateHost.h"

namespace {

using Platform::CCertificateNames;

// The length is passed because the second byte is zero: built from the bare literal, the string
// would end after \x7f and hold one byte instead of four.
const std::string kLoopback4("\x7f\x00\x00\x01", 4);
// Sixteen bytes in network order, fifteen zeros and a one, which is ::1 in the binary form an
// iPAddress entry carries.
const std::string kLoopback6 = std::string(15, '\0') + '\x01';

// Most accepted forms stand beside near misses, so loosening a rule fails a row: "*.example.jp"
// covers "pop.example.jp", but neither "a.pop.example.jp" nor the bare "example.jp".
TEST(CertificateHostTest, NamesAndAddresses) {
  const struct {
    const char* what;
    CCertificateNames names;
    const char* host;
    bool matches;
  } cases[] = {
      {"exact name", {{"localhost"}, {}, {}}, "localhost", true},
      {"case of letters", {{"Mail.Example.JP"}, {}, {}}, "mail.example.jp", true},
      {"trailing dot", {{"mail.example.jp."}, {}, {}}, "mail.example.jp", true},
      {"another name", {{"other.example"}, {}, {}}, "localhost", false},
      {"a longer name", {{"example.jp"}, {}, {}}, "mail.example.jp", false},
      {"wildcard label", {{"*.example.jp"}, {}, {}}, "pop.example.jp", true},
      {"wildcard is one label", {{"*.example.jp"}, {}, {}}, "a.pop.example.jp", false},
      {"wildcard needs a label", {{"*.example.jp"}, {}, {}}, "example.jp", false},
      {"wildcard below a top level only", {{"*.jp"}, {}, {}}, "example.jp", false},
      {"partial wildcard", {{"po*.example.jp"}, {}, {}}, "pop.example.jp", false},
      {"wildcard not leftmost", {{"pop.*.jp"}, {}, {}}, "pop.example.jp", false},
      {"second of several names", {{"a.example", "localhost"}, {}, {}}, "localhost", true},
      {"common name without dNSName", {{}, {}, {"localhost"}}, "localhost", true},
      {"common name ignored beside dNSName", {{"other.example"}, {}, {"localhost"}}, "localhost", false},
      {"IPv4 address", {{"localhost"}, {kLoopback4}, {}}, "127.0.0.1", true},
      {"IPv6 address", {{}, {kLoopback4, kLoopback6}, {}}, "::1", true},
      {"address not listed", {{"localhost"}, {kLoopback6}, {}}, "127.0.0.1", false},
      {"address only as a name", {{"127.0.0.1"}, {}, {"127.0.0.1"}}, "127.0.0.1", false},
      {"name never matches an address entry", {{}, {kLoopback4}, {}}, "localhost", false},
      {"empty name", {{""}, {}, {}}, "", false},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
    // which row failed.
    EXPECT_EQ(Platform::CertificateNamesHost(c.names, c.host), c.matches) << c.what;
  }
}

}  // namespace
