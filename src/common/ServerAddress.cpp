// Server addresses: host and port out of "host:port", "[v6]:port" and bare IPv6, the TLS schemes, the shown form.
#include "common/ServerAddress.h"

#include "common/AsciiText.h"

namespace Common {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool ParsePort(std::string_view digits, int& port) {
  // Five digits at most keep value within 99999 before the range check.
  if (digits.empty() || digits.size() > 5) return false;
  int value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

bool IsHostByte(unsigned char c) { return c > 0x20 && c != 0x7F; }

// RFC 3986's scheme: a letter, then letters, digits, "+", "-" and ".".
bool IsScheme(std::string_view text) {
  if (text.empty() || !IsLetter(text.front())) return false;
  for (char c : text) {
    if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Four decimal octets 0..255 without leading zeros.
bool IsDottedIpv4(std::string_view text) {
  int octets = 0;
  size_t i = 0;
  while (true) {
    const size_t start = i;
    int value = 0;
    while (i < text.size() && IsDigit(text[i])) {
      value = value * 10 + (text[i] - '0');
      // Checked after each digit, so a long run of digits cannot overflow value.
      if (value > 255) return false;
      ++i;
    }
    const size_t length = i - start;
    if (length == 0 || (length > 1 && text[start] == '0')) return false;
    ++octets;
    if (i == text.size()) return octets == 4;
    if (text[i] != '.' || octets == 4) return false;
    ++i;
  }
}

}  // namespace

bool IsIpv6Literal(std::string_view text) {
  int groups = 0;  // 16-bit groups written out (an IPv4 tail counts two)
  bool bCompressed = false;
  size_t i = 0;
  if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
    bCompressed = true;
    i = 2;
    if (i == text.size()) return true;  // "::"
  } else if (!text.empty() && text[0] == ':') {
    return false;
  }
  while (i < text.size()) {
    const size_t start = i;
    while (i < text.size() && IsHexDigit(text[i])) ++i;
    // The digits just passed are the first octet, so the tail is checked from start, not from i.
    if (i < text.size() && text[i] == '.') {
      // The IPv4 tail ends the text and fills the last two groups.
      if (!IsDottedIpv4(text.substr(start))) return false;
      groups += 2;
      i = text.size();
      break;
    }
    const size_t length = i - start;
    if (length == 0 || length > 4) return false;
    ++groups;
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    ++i;
    if (i == text.size()) return false;  // a single trailing ":"
    if (text[i] == ':') {
      if (bCompressed) return false;
      bCompressed = true;
      ++i;
      if (i == text.size()) break;  // "...::"
    }
  }
  // "::" has to stand for at least one group, so "1:2:3:4:5:6:7::" passes with 7, and eight
  // written groups pass only without it.
  return bCompressed ? groups < 8 : groups == 8;
}

bool ParseHostAddress(std::string_view text, std::string& host, int& port) {
  host.clear();
  // ParsePort writes port only on success, so after a failed parse port is still -1, which
  // SplitServerAddress relies on.
  port = -1;
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!IsHostByte(c)) return false;
  }

  if (text.front() == '[') {
    const size_t close = text.find(']');
    // close == 1 is "[]", an empty host.
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view inside = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':' || !ParsePort(rest.substr(1), port)) return false;
    }
    host.assign(inside);
    return true;
  }

  const size_t firstColon = text.find(':');
  if (firstColon == std::string_view::npos) {
    host.assign(text);
    return true;
  }
  if (text.find(':', firstColon + 1) != std::string_view::npos) {
    // More than one colon: a bare IPv6 literal, which carries no port.
    if (!IsIpv6Literal(text)) return false;
    host.assign(text);
    return true;
  }
  if (firstColon == 0) return false;
  if (!ParsePort(text.substr(firstColon + 1), port)) return false;
  host.assign(text.substr(0, firstColon));
  return true;
}

void SplitServerAddress(std::string_view text, int defaultPort, std::string& host, int& port) {
  // "mail:abc" fails to parse, so the whole text becomes the host and the port is defaultPort.
  if (!ParseHostAddress(text, host, port)) host.assign(text);
  if (port < 0) port = defaultPort;
}

bool ParseServerEndpoint(std::string_view text, MailProtocol eProtocol, int plainDefaultPort,
                         ServerEndpoint& endpoint) {
  endpoint = ServerEndpoint();
  const size_t mark = text.find("://");
  if (mark == std::string_view::npos) {
    SplitServerAddress(text, plainDefaultPort, endpoint.strHost, endpoint.nPort);
    return true;
  }
  struct SchemeEntry {
    const char* pszScheme;
    MailProtocol eProtocol;
    ServerSecurity eSecurity;
    int nDefaultPort;
  };
  static constexpr SchemeEntry kSchemes[] = {
      {"pop3s", MailProtocol::kPop3, ServerSecurity::kImplicitTls, 995},
      {"pop3+starttls", MailProtocol::kPop3, ServerSecurity::kStartTls, 110},
      {"smtps", MailProtocol::kSmtp, ServerSecurity::kImplicitTls, 465},
      {"smtp+starttls", MailProtocol::kSmtp, ServerSecurity::kStartTls, 587},
  };
  const std::string_view scheme = text.substr(0, mark);
  const SchemeEntry* found = nullptr;
  for (const SchemeEntry& entry : kSchemes) {
    // The protocol has to match as well: "smtps" asked for with kPop3 is not found.
    if (entry.eProtocol == eProtocol && EqualsIgnoringAsciiCase(scheme, entry.pszScheme)) found = &entry;
  }
  if (found == nullptr) return false;
  std::string_view authority = text.substr(mark + 3);
  // One closing slash is what URLs usually carry; anything after it is a
  // path, which a mail server address has none of.
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  // One slash is already gone, so "host//" still fails here, as do a user part and a query.
  if (authority.find_first_of("@/?#") != std::string_view::npos) return false;
  if (!ParseHostAddress(authority, endpoint.strHost, endpoint.nPort)) return false;
  if (endpoint.nPort < 0) endpoint.nPort = found->nDefaultPort;
  endpoint.eSecurity = found->eSecurity;
  return true;
}

std::string ServerAddressForDisplay(std::string_view text) {
  // Byte by byte, not by Shift_JIS characters: a password may hold any
  // bytes, a lone lead byte before the "@" too, and must never be taken for
  // the host. An "@" that is the trail byte of a character after the real
  // one only hides more.
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  size_t userInfo = 0;
  const size_t mark = text.find("://");
  if (mark != std::string_view::npos && mark < at && IsScheme(text.substr(0, mark))) userInfo = mark + 3;
  const size_t colon = text.find(':', userInfo);
  if (colon == std::string_view::npos || colon > at) return std::string(text);
  std::string shown(text.substr(0, colon + 1));
  shown += "***";
  shown += text.substr(at);
  return shown;
}

}  // namespace Common
