// IOAuth2TokenSource: where a dialogue gets the OAuth 2.0 access token it
// logs in with, and a new one when the server refused it.
#pragma once

#include <string_view>

namespace Common {

class IOAuth2TokenSource {
 public:
  virtual ~IOAuth2TokenSource() = default;
  // The token to log in with; empty: none is set (log in with the password).
  virtual std::string_view Token() const = 0;
  // Asked after the server refused Token(): true when a new token took its
  // place. Asked at most once per login.
  virtual bool Refresh() = 0;
};

}  // namespace Common
