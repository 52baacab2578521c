// Collects the status lines the library reports (through the status
// listener) while the object lives, without their "hh:mm:ss " prefix.
#pragma once

#include <string>
#include <vector>

class CStatusCapture {
 public:
  CStatusCapture();
  ~CStatusCapture();
  CStatusCapture(const CStatusCapture&) = delete;
  CStatusCapture& operator=(const CStatusCapture&) = delete;

  const std::vector<std::string>& Messages() const { return m_messages; }
  void Clear() { m_messages.clear(); }

 private:
  static void OnLine(const char* line, void* context);
  std::vector<std::string> m_messages;
};
