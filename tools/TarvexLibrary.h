// The library as any host sees it: libtarvex.so loaded with dlopen and its
// exported functions resolved by name.
#pragma once

#include <string>
#include <string_view>

#include "tarvex.h"

struct CTarvexLibrary {
  decltype(&ConnectPopServer) connectPopServer = nullptr;
  decltype(&DisConnectPopServer) disConnectPopServer = nullptr;
  decltype(&RecvPopCount) recvPopCount = nullptr;
  decltype(&RecvPopSubject) recvPopSubject = nullptr;
  decltype(&DelPopMail) delPopMail = nullptr;
  decltype(&RecvPopMail) recvPopMail = nullptr;
  decltype(&RecvPopMailFile) recvPopMailFile = nullptr;
  decltype(&ConnectSmtpServer) connectSmtpServer = nullptr;
  decltype(&SendSmtpMail) sendSmtpMail = nullptr;
  decltype(&DisConnectSmtpServer) disConnectSmtpServer = nullptr;
  decltype(&SendSMTPMailFile) sendSmtpMailFile = nullptr;
  decltype(&FreeHostString) freeHostString = nullptr;
  decltype(&HostStringByteLen) hostStringByteLen = nullptr;
  decltype(&SetStatusListener) setStatusListener = nullptr;
  // Optional: null when the library predates it.
  decltype(&SetProgressListener) setProgressListener = nullptr;
  // Optional: null when the library predates it.
  decltype(&SetSmtpCredentials) setSmtpCredentials = nullptr;
  // Optional: null when the library predates it.
  decltype(&SetOAuth2Token) setOAuth2Token = nullptr;
  // Optional: null when the library predates them (--list and --text then
  // decode what the original functions give).
  decltype(&RecvPopSubjectText) recvPopSubjectText = nullptr;
  decltype(&RecvPopMailText) recvPopMailText = nullptr;
  decltype(&RecvPopMailFiles) recvPopMailFiles = nullptr;
  decltype(&RecvPopUidl) recvPopUidl = nullptr;

  // Takes a host string: its bytes (all of them, NUL bytes included), and
  // frees it.
  std::string TakeHostString(char* text) const;
};

// Loads the library: $TARVEX_LIBRARY when set; otherwise ../src/libtarvex.so
// beside this executable (the build tree), the copy installed with it (found
// from the executable's folder, then at the configured prefix), and finally
// whatever the dynamic loader finds as libtarvex.so.1. False with 'error'
// saying what was tried.
bool LoadTarvexLibrary(CTarvexLibrary& library, std::string& error);

// LoadTarvexLibrary for a subcommand: when it fails, says why on stderr as
// "tarvex COMMAND: ..." and returns false.
bool LoadTarvexLibraryFor(std::string_view command, CTarvexLibrary& library);
