// XOAUTH2 and OAUTHBEARER responses and the reading of their error JSON.
#include "codec/OAuth2Sasl.h"

namespace Codec {

namespace {

// A reader of just enough JSON to walk one object: strings with their
// escapes, numbers and literals passed over, nested values skipped by
// depth. It never reads past the text and gives up on anything else.
class CJsonReader {
 public:
  explicit CJsonReader(std::string_view text) : m_text(text) {}

  // Walks the members of the outermost object in order and stops at the first 'wanted' whose value
  // is a string. In {"a":{"status":"x"},"status":"y"} the inner object is passed over whole by
  // SkipValue, so the answer is "y". Text after the match is not looked at.
  std::string FindTopLevelString(std::string_view wanted) {
    Blanks();
    if (!Take('{')) return {};
    Blanks();
    if (Take('}')) return {};
    for (int members = 0; members < kMaxMembers; ++members) {
      std::string key;
      Blanks();
      if (!String(&key)) return {};
      Blanks();
      if (!Take(':')) return {};
      Blanks();
      if (key == wanted && Peek() == '"') {
        std::string value;
        return String(&value) ? value : std::string();
      }
      if (!SkipValue(0)) return {};
      Blanks();
      if (Take(',')) continue;
      return {};
    }
    return {};
  }

 private:
  static constexpr int kMaxMembers = 1000;
  static constexpr int kMaxDepth = 32;

  char Peek() const { return m_nAt < m_text.size() ? m_text[m_nAt] : '\0'; }
  bool Take(char c) {
    // Peek gives '\0' at the end too; the bounds test tells that from a real zero byte, so the
    // position cannot pass the end.
    if (Peek() != c || m_nAt >= m_text.size()) return false;
    ++m_nAt;
    return true;
  }
  void Blanks() {
    while (m_nAt < m_text.size() &&
           (m_text[m_nAt] == ' ' || m_text[m_nAt] == '\t' || m_text[m_nAt] == '\r' || m_text[m_nAt] == '\n')) {
      ++m_nAt;
    }
  }
  // A string; its text in 'out' (escapes other than \uXXXX undone, \u
  // kept as written: a status is ASCII).
  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (m_nAt < m_text.size()) {
      const char c = m_text[m_nAt++];
      if (c == '"') return true;
      // JSON allows no raw control characters in a string. Without the cast, bytes from 0x80 up
      // would be negative where char is signed and would be refused here.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (out != nullptr) *out += c;
        continue;
      }
      if (m_nAt >= m_text.size()) return false;
      const char e = m_text[m_nAt++];
      char plain = e;
      switch (e) {
        case 'n': plain = '\n'; break;
        case 't': plain = '\t'; break;
        case 'r': plain = '\r'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case '"': case '\\': case '/': break;
        case 'u':
          // m_nAt is at most the size here, so the subtraction cannot wrap.
          if (m_text.size() - m_nAt < 4) return false;
          if (out != nullptr) *out += "\\u" + std::string(m_text.substr(m_nAt, 4));
          m_nAt += 4;
          continue;
        default:
          return false;
      }
      if (out != nullptr) *out += plain;
    }
    return false;
  }
  bool SkipValue(int depth) {
    // A member's value starts at depth 0 and each nesting adds one, so a value at depth 33 fails
    // the whole reading; this bounds the recursion on hostile nesting.
    if (depth > kMaxDepth) return false;
    Blanks();
    const char c = Peek();
    if (c == '"') return String(nullptr);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++m_nAt;
      Blanks();
      if (Take(close)) return true;
      for (;;) {
        if (c == '{') {
          Blanks();
          if (!String(nullptr)) return false;
          Blanks();
          if (!Take(':')) return false;
        }
        if (!SkipValue(depth + 1)) return false;
        Blanks();
        if (Take(close)) return true;
        if (!Take(',')) return false;
      }
    }
    // A number or a literal: its characters up to the next delimiter.
    const size_t from = m_nAt;
    // The characters are not checked, only counted: at least one is needed. That refuses "[1,]",
    // where the value after the comma would start at "]".
    while (m_nAt < m_text.size()) {
      const char d = m_text[m_nAt];
      if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\r' || d == '\n') break;
      ++m_nAt;
    }
    return m_nAt > from;
  }

  std::string_view m_text;
  size_t m_nAt = 0;
};

}  // namespace

Common::CSecret OAuth2InitialResponse(SaslMechanism eMechanism, std::string_view user, std::string_view token) {
  Common::CSecret response;
  if (eMechanism == SaslMechanism::kXOAuth2) {
    // The sum is the exact length of the pieces below: 5 for "user=", 13 for 0x01 and "auth=Bearer
    // ", 2 for the closing bytes. Change it together with any of the texts.
    response.Reserve(5 + user.size() + 13 + token.size() + 2);
    response.Append("user=");
    response.Append(user);
    // The literal is split because a hex escape takes every hex digit that follows: "\x01a" would
    // be the single byte 0x1A.
    response.Append("\x01" "auth=Bearer ");
    response.Append(token);
    response.Append("\x01\x01");
    return response;
  }
  // The user name sits between commas in this form, so its own "," and "=" must be escaped first;
  // the reserve below counts the escaped length.
  const std::string name = SaslName(user);
  response.Reserve(4 + name.size() + 2 + 12 + token.size() + 2);
  response.Append("n,a=");
  response.Append(name);
  response.Append(",\x01" "auth=Bearer ");
  response.Append(token);
  response.Append("\x01\x01");
  return response;
}

std::string_view OAuth2ErrorAnswer(SaslMechanism eMechanism) {
  // The length is given explicitly, and the view points at a literal, so it stays valid after the
  // return.
  return eMechanism == SaslMechanism::kOAuthBearer ? std::string_view("\x01", 1) : std::string_view();
}

std::string OAuth2ErrorStatus(std::string_view json) { return CJsonReader(json).FindTopLevelString("status"); }

}  // namespace Codec
