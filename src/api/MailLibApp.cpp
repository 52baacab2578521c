// The application object: socket start-up when the library is loaded.
#include "api/MailLibApp.h"

#include "platform/LifecycleTrace.h"
#include "platform/SocketStartup.h"
#include "ui/DlgMsg.h"

CMailLibApp::CMailLibApp() { Platform::TraceLifecycle("construct CMailLibApp"); }

CMailLibApp::~CMailLibApp() { Platform::TraceLifecycle("destroy CMailLibApp"); }

bool CMailLibApp::InitInstance() {
  m_bStarted = Platform::StartUpSockets();
  if (!m_bStarted) CDlgMsg::MessageBox("socket init error");
  return m_bStarted;
}
