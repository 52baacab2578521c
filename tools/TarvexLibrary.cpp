/*
 * Finds libtarvex.so, opens it and fills a CTarvexLibrary with its function pointers.
 * LoadTarvexLibrary builds an ordered list of candidates, stops at the first that dlopen accepts,
 * and looks up the optional functions before the required ones. A missing optional function leaves
 * a null pointer, while a missing required one fails the load. The handle is not kept in the
 * struct and never closed here, so the pointers stay valid while the process runs.
 */
#include "TarvexLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

#ifndef TARVEX_INSTALLED_LIBRARY
#define TARVEX_INSTALLED_LIBRARY ""
#endif
#ifndef TARVEX_INSTALLED_LIBRARY_FROM_BIN
#define TARVEX_INSTALLED_LIBRARY_FROM_BIN ""
#endif

// The length is asked for and the bytes are copied before the string is freed; 'text' must not be
// used afterwards. Null gives an empty string without calling the library.
std::string CTarvexLibrary::TakeHostString(char* text) const {
  if (text == nullptr) return {};
  std::string bytes(text, hostStringByteLen(text));
  freeHostString(text);
  return bytes;
}

namespace {

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  // readlink writes no terminating NUL, so the path is built from the returned length.
  std::string path(buffer.data(), static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Fn is deduced from the struct field, so the cast follows the type declared in tarvex.h.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& target, std::string& error) {
  target = reinterpret_cast<Fn>(dlsym(handle, name));
  if (target == nullptr) error = std::string("libtarvex.so has no function ") + name;
  return target != nullptr;
}

}  // namespace

bool LoadTarvexLibrary(CTarvexLibrary& library, std::string& error) {
  std::vector<std::string> candidates;
  const char* overridePath = std::getenv("TARVEX_LIBRARY");
  // An override replaces the whole list: if it cannot be loaded, no other place is tried.
  if (overridePath != nullptr && *overridePath != '\0') {
    candidates.push_back(overridePath);
  } else {
    std::string directory = ExecutableDirectory();
    if (!directory.empty()) {
      // For a program in /work/tools this is /work/tools/../src/libtarvex.so. It comes before the
      // installed copies, so a build tree uses its own library.
      candidates.push_back(directory + "/../src/libtarvex.so");
      // Installed under some prefix: PREFIX/bin/tarvex beside PREFIX/lib....
      if (*TARVEX_INSTALLED_LIBRARY_FROM_BIN != '\0')
        candidates.push_back(directory + "/" + TARVEX_INSTALLED_LIBRARY_FROM_BIN);
    }
    if (*TARVEX_INSTALLED_LIBRARY != '\0') candidates.push_back(TARVEX_INSTALLED_LIBRARY);
    // Holds no slash, so the file check in the loop is skipped and dlopen searches for it.
    candidates.push_back("libtarvex.so.1");
  }

  void* handle = nullptr;
  std::string tried;
  for (const std::string& candidate : candidates) {
    // A relative name without "/" is searched by the dynamic loader; a path
    // is tried only when the file is there, so that the message names the
    // real reason of the last attempt.
    if (candidate.find('/') != std::string::npos && access(candidate.c_str(), F_OK) != 0) {
      tried += "\n  " + candidate + ": no such file";
      continue;
    }
    // RTLD_NOW resolves undefined functions at once, so a library lacking a dependency fails here
    // and the next candidate gets its turn. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    // dlerror clears its message when called, so the result is kept in a variable and not asked
    // for twice.
    const char* reason = dlerror();
    tried += "\n  " + candidate + ": " + (reason ? reason : "cannot be loaded");
  }
  if (handle == nullptr) {
    error = "cannot load libtarvex.so (set TARVEX_LIBRARY to its path); tried:" + tried;
    return false;
  }

  // Looked up without Resolve, because null is a valid result for these seven; callers must test
  // the pointer before calling.
  library.setProgressListener =
      reinterpret_cast<decltype(library.setProgressListener)>(dlsym(handle, "SetProgressListener"));
  library.setSmtpCredentials =
      reinterpret_cast<decltype(library.setSmtpCredentials)>(dlsym(handle, "SetSmtpCredentials"));
  library.setOAuth2Token = reinterpret_cast<decltype(library.setOAuth2Token)>(dlsym(handle, "SetOAuth2Token"));
  library.recvPopSubjectText =
      reinterpret_cast<decltype(library.recvPopSubjectText)>(dlsym(handle, "RecvPopSubjectText"));
  library.recvPopMailText = reinterpret_cast<decltype(library.recvPopMailText)>(dlsym(handle, "RecvPopMailText"));
  library.recvPopMailFiles = reinterpret_cast<decltype(library.recvPopMailFiles)>(dlsym(handle, "RecvPopMailFiles"));
  library.recvPopUidl = reinterpret_cast<decltype(library.recvPopUidl)>(dlsym(handle, "RecvPopUidl"));
  // The chain stops at the first missing name, which is the one 'error' reports. The fields after
  // it are not filled, so the struct must not be used after false.
  return Resolve(handle, "ConnectPopServer", library.connectPopServer, error) &&
         Resolve(handle, "DisConnectPopServer", library.disConnectPopServer, error) &&
         Resolve(handle, "RecvPopCount", library.recvPopCount, error) &&
         Resolve(handle, "RecvPopSubject", library.recvPopSubject, error) &&
         Resolve(handle, "DelPopMail", library.delPopMail, error) &&
         Resolve(handle, "RecvPopMail", library.recvPopMail, error) &&
         Resolve(handle, "RecvPopMailFile", library.recvPopMailFile, error) &&
         Resolve(handle, "ConnectSmtpServer", library.connectSmtpServer, error) &&
         Resolve(handle, "SendSmtpMail", library.sendSmtpMail, error) &&
         Resolve(handle, "DisConnectSmtpServer", library.disConnectSmtpServer, error) &&
         Resolve(handle, "SendSMTPMailFile", library.sendSmtpMailFile, error) &&
         Resolve(handle, "FreeHostString", library.freeHostString, error) &&
         Resolve(handle, "HostStringByteLen", library.hostStringByteLen, error) &&
         Resolve(handle, "SetStatusListener", library.setStatusListener, error);
}

bool LoadTarvexLibraryFor(std::string_view command, CTarvexLibrary& library) {
  std::string error;
  if (LoadTarvexLibrary(library, error)) return true;
  // A string_view need not end in NUL, so the length is passed to printf as the precision.
  std::fprintf(stderr, "tarvex %.*s: %s\n", static_cast<int>(command.size()), command.data(), error.c_str());
  return false;
}
