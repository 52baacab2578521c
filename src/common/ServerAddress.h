// Server addresses as hosts give them: "host", "host:port", "192.0.2.1:port",
// "[2001:db8::1]:port" or a bare IPv6 literal (which carries no port), and
// the same after a scheme that asks for TLS ("pop3s://host:995"), and how
// such an address is shown.
#pragma once

#include <string>
#include <string_view>

namespace Common {

// Splits 'text' into host and port. 'port' is -1 when the text names none.
// False for text that is no address at all: empty, a port out of 1..65535,
// an unclosed "[", a colon with nothing before it, several colons that do
// not form an IPv6 literal, or bytes that no host name holds (blanks,
// controls).
bool ParseHostAddress(std::string_view text, std::string& host, int& port);

// The host and port to connect to for a server address from the host:
// 'defaultPort' unless the text names one. A text that is no address at all
// stays whole as the host, so that connecting to it fails the way an
// unknown name does.
void SplitServerAddress(std::string_view text, int defaultPort, std::string& host, int& port);

// True for the textual IPv6 forms a resolver takes as a literal: eight
// groups of 1-4 hex digits, one "::" standing for one or more zero groups,
// and optionally a dotted IPv4 address (no leading zeros) as the last 32
// bits. Zone suffixes ("%eth0") are not literals.
bool IsIpv6Literal(std::string_view text);

enum class MailProtocol { kPop3, kSmtp };

enum class ServerSecurity {
  kPlain,        // a bare address: plaintext, as it always was
  kImplicitTls,  // pop3s://, smtps://: TLS from the first byte
  kStartTls,     // pop3+starttls://, smtp+starttls://: STLS/STARTTLS required
};

struct ServerEndpoint {
  std::string strHost;
  int nPort = -1;
  ServerSecurity eSecurity = ServerSecurity::kPlain;
};

// The server to connect to for an address of 'eProtocol'. A bare address is
// split as SplitServerAddress does, with 'plainDefaultPort', and is always
// accepted. After a scheme (matched without regard to case; pop3s 995,
// pop3+starttls 110, smtps 465, smtp+starttls 587 unless a port is given)
// the address must parse; false for an unknown scheme, one of the other
// protocol, credentials ("user@"), a path, or a malformed host. Credentials
// never belong in an address: addresses appear in status lines and the log.
bool ParseServerEndpoint(std::string_view text, MailProtocol eProtocol, int plainDefaultPort,
                         ServerEndpoint& endpoint);

// An address from the host as status lines, the log and messages show it:
// the password of a user-info part replaced by "***"
// ("pop3s://bob:S3cret@host" as "pop3s://bob:***@host"), after a scheme or
// in a bare address alike; the rest as given, so that the host still
// recognises what it passed. The user-info ends at the last "@", the
// password begins after its first ":".
std::string ServerAddressForDisplay(std::string_view text);

}  // namespace Common
