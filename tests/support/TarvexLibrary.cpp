/*
 * Opens the shared object and fills one function pointer per export, looked up by name. A failed
 * lookup is noted in m_missing and does not stop the constructor, so a caller checks Missing() or
 * the pointer before a call. The pointers are valid only while this object lives.
 */
#include "support/TarvexLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

CTarvexLibrary::CTarvexLibrary(const std::string& path) {
  const std::string file = path.empty() ? std::string(TARVEX_SHARED_LIBRARY) : path;
  // Clears an older error, so that the text read below belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an undefined function fail here, not at its first call.
  m_pHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_pHandle == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error("CTarvexLibrary: cannot load " + file + ": " + (why ? why : "unknown error"));
  }
  Resolve(ConnectPopServer, "ConnectPopServer");
  Resolve(DisConnectPopServer, "DisConnectPopServer");
  Resolve(RecvPopCount, "RecvPopCount");
  Resolve(RecvPopSubject, "RecvPopSubject");
  Resolve(DelPopMail, "DelPopMail");
  Resolve(RecvPopMail, "RecvPopMail");
  Resolve(RecvPopMailFile, "RecvPopMailFile");
  Resolve(ConnectSmtpServer, "ConnectSmtpServer");
  Resolve(SendSmtpMail, "SendSmtpMail");
  Resolve(DisConnectSmtpServer, "DisConnectSmtpServer");
  Resolve(SendSMTPMailFile, "SendSMTPMailFile");
  Resolve(FreeHostString, "FreeHostString");
  Resolve(HostStringByteLen, "HostStringByteLen");
  Resolve(SetStatusListener, "SetStatusListener");
}

CTarvexLibrary::~CTarvexLibrary() {
  if (m_pHandle != nullptr) dlclose(m_pHandle);
}

template <typename F>
void CTarvexLibrary::Resolve(F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(m_pHandle, name));
  if (slot == nullptr) m_missing.emplace_back(name);
}

std::string CTarvexLibrary::TakeHostString(char* text) const {
  if (text == nullptr) return {};
  std::string copy;
  // The reported length keeps bytes after a NUL; the fallback stops at the first one.
  if (HostStringByteLen != nullptr) {
    copy.assign(text, HostStringByteLen(text));
  } else {
    copy.assign(text);
  }
  if (FreeHostString != nullptr) FreeHostString(text);
  return copy;
}
