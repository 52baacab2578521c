// The library's global objects. They are all defined in Globals.cpp, in the
// order they must be constructed (and are destroyed in reverse).
#pragma once

class CCallAdmission;
class CMailLibApp;
class CDlgMsg;
class CPopClient;
class CSmtpSession;
class CTransferProgress;

extern CCallAdmission g_callAdmission;
extern CMailLibApp g_app;
extern CDlgMsg g_dlgMsg;
extern CPopClient g_popClient;
extern CSmtpSession g_smtpSession;
extern CTransferProgress g_transferProgress;

// False after a failed start-up: every export then fails at once.
bool LibraryUsable();
