// The shared object as a host sees it: libtarvex.so loaded with dlopen and
// its exported functions resolved by name. Functions the library does not
// export stay null (Missing() lists them).
#pragma once

#include <string>
#include <vector>

#include "tarvex.h"

class CTarvexLibrary {
 public:
  // Loads TARVEX_SHARED_LIBRARY, or 'path' when given. Throws
  // std::runtime_error with dlerror's text when it cannot be loaded.
  explicit CTarvexLibrary(const std::string& path = {});
  ~CTarvexLibrary();  // dlclose
  CTarvexLibrary(const CTarvexLibrary&) = delete;
  CTarvexLibrary& operator=(const CTarvexLibrary&) = delete;

  void* Handle() const { return m_pHandle; }
  // Names of the exports that could not be resolved.
  const std::vector<std::string>& Missing() const { return m_missing; }

  decltype(&::ConnectPopServer) ConnectPopServer = nullptr;
  decltype(&::DisConnectPopServer) DisConnectPopServer = nullptr;
  decltype(&::RecvPopCount) RecvPopCount = nullptr;
  decltype(&::RecvPopSubject) RecvPopSubject = nullptr;
  decltype(&::DelPopMail) DelPopMail = nullptr;
  decltype(&::RecvPopMail) RecvPopMail = nullptr;
  decltype(&::RecvPopMailFile) RecvPopMailFile = nullptr;
  decltype(&::ConnectSmtpServer) ConnectSmtpServer = nullptr;
  decltype(&::SendSmtpMail) SendSmtpMail = nullptr;
  decltype(&::DisConnectSmtpServer) DisConnectSmtpServer = nullptr;
  decltype(&::SendSMTPMailFile) SendSMTPMailFile = nullptr;
  decltype(&::FreeHostString) FreeHostString = nullptr;
  decltype(&::HostStringByteLen) HostStringByteLen = nullptr;
  decltype(&::SetStatusListener) SetStatusListener = nullptr;

  // Copies a host string (all its bytes) and frees it.
  std::string TakeHostString(char* text) const;

 private:
  template <typename F>
  void Resolve(F& slot, const char* name);

  void* m_pHandle = nullptr;
  std::vector<std::string> m_missing;
};
