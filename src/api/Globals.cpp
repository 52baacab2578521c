// Every global of the library, defined together so that their order is the
// order of definition: the connection state the exports share, the dial-up
// handle's releaser, the admission of calls during a job, the application
// object, the progress window, the POP3 client, the SMTP connection, and
// last the start-up that needs them all.
// Destruction runs in reverse at unload, so the releaser goes last, after
// everything that could still use the handle.
#include "api/Globals.h"

#include "api/CallAdmission.h"
#include "api/ConnectionState.h"
#include "api/MailLibApp.h"
#include "api/StatusLines.h"
#include "dialup/DialUp.h"
#include "ui/DlgMsg.h"
// GLOBALS-INCLUDES (other subsystems add their headers here)
#include "platform/SocketStartup.h"
#include "pop3/PopClient.h"
#include "smtp/SmtpSession.h"
#include "ui/TransferProgress.h"

int32_t g_popDialUp = 0;
int32_t g_popSucceeded = 0;
int32_t g_smtpDialUp = 0;
int32_t g_smtpSucceeded = 0;
HRASCONN g_rasConn = nullptr;
// Which thread's job runs, and which calls it takes meanwhile.
CCallAdmission g_callAdmission;

// 0. Releases the handle the last dial left in g_rasConn.
CRasConnectionReleaser g_rasConnectionReleaser;
// 2. The application object.
CMailLibApp g_app;
// 3. The progress window object.
CDlgMsg g_dlgMsg;
// 3a. The progress of long transfers, told to the host's progress listener.
CTransferProgress g_transferProgress;
// 4. The POP3 client.
CPopClient g_popClient;
// 5. The SMTP connection.
CSmtpSession g_smtpSession;

// Start-up, once every global exists.
namespace {
struct CStartup {
  CStartup() {
    // Every retrieval and every send on the shared connections reports here.
    g_popClient.SetTransferProgress(&g_transferProgress);
    g_smtpSession.SetTransferProgress(&g_transferProgress);
    if (!Platform::StartUpAtFirstCall()) Run();
  }
  void Run() {
    m_bDone = true;
    m_bUsable = g_app.InitInstance();
  }
  bool m_bUsable = false;
  bool m_bDone = false;
};
CStartup g_startup;
}  // namespace

bool LibraryUsable() {
  if (!g_startup.m_bDone) g_startup.Run();
  return g_startup.m_bUsable;
}
