// One recipient of an outgoing message: an optional display name and the
// address without angle brackets.
#pragma once

#include <string>

class CSmtpAddress {
 public:
  CSmtpAddress() = default;
  CSmtpAddress(std::string name, std::string address)
      : m_strName(std::move(name)), m_strAddress(std::move(address)) {}

  std::string m_strName;
  std::string m_strAddress;
};
