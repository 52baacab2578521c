#include "api/MailLibApp.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/LifecycleTrace.h"
#include "ui/DlgMsg.h"

CMailLibApp::CMailLibApp() { Platform::TraceLifecycle("construct CMailLibApp"); }

CMailLibApp::~CMailLibApp() { Platform::TraceLifecycle("destroy CMailLibApp"); }

bool CMailLibApp::InitInstance() {
  // POSIX sockets need no start-up; what can fail is making one at all.
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    const int probe6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe6 < 0) {
      CDlgMsg::MessageBox("socket init error");
      m_bStarted = false;
      return false;
    }
    ::close(probe6);
  } else {
    ::close(probe);
  }
  m_bStarted = true;
  return true;
}
