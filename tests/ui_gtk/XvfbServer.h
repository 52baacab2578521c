// A private X server for one test: Xvfb on a display number it picks itself,
// stopped by its process id at the end.
#pragma once

#include <sys/types.h>

#include <string>

class CXvfbServer {
 public:
  CXvfbServer() = default;
  ~CXvfbServer() { Stop(); }
  CXvfbServer(const CXvfbServer&) = delete;
  CXvfbServer& operator=(const CXvfbServer&) = delete;

  // Starts an 800 x 600 screen, 24 bits deep, black. False (with the reason)
  // when Xvfb is not installed or does not come up.
  bool Start(std::string& error);
  void Stop();
  // ":N"
  const std::string& Display() const { return m_strDisplay; }
  int Width() const { return 800; }
  int Height() const { return 600; }

 private:
  pid_t m_pid = -1;
  std::string m_strDisplay;
};

// The full path of a program found in $PATH, or "".
std::string FindProgram(const std::string& name);
