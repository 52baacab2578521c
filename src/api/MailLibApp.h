// The library's application object and its start-up.
#pragma once

#include <cstdint>

class CMailLibApp {
 public:
  CMailLibApp();
  ~CMailLibApp();

  // Start-up, run once while the host loads the library. False when the
  // socket layer cannot be used; "socket init error" has then been shown.
  bool InitInstance();
  // Whether start-up succeeded. A shared object cannot refuse to load, so
  // after a failed start-up every export returns its failure result at once.
  bool IsUsable() const { return m_bStarted; }

 private:
  bool m_bStarted = false;
};
