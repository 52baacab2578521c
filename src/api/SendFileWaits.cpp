// The SendSMTPMailFile under way: its clients, reached by a cancel.
#include "api/SendFileWaits.h"

#include "pop3/PopClient.h"
#include "smtp/SmtpSession.h"

namespace SendFileWaits {

namespace {

// The job's thread alone sets and reads these (the admission refuses
// every other thread's call during the job).
bool g_bUnderWay = false;
bool g_bCancelled = false;
CSmtpSession* g_pSession = nullptr;
CPopClient* g_pPop = nullptr;

}  // namespace

CScope::CScope() {
  g_bUnderWay = true;
  g_bCancelled = false;
}

CScope::~CScope() {
  g_bUnderWay = false;
  g_bCancelled = false;
  g_pSession = nullptr;
  g_pPop = nullptr;
}

void CScope::Watch(CSmtpSession* pSession) { g_pSession = pSession; }

void CScope::Watch(CPopClient* pPop) { g_pPop = pPop; }

void Cancel() {
  if (!g_bUnderWay) return;
  g_bCancelled = true;
  if (g_pSession != nullptr) g_pSession->CancelExchange();
  if (g_pPop != nullptr) g_pPop->CancelWait();
}

bool Cancelled() { return g_bUnderWay && g_bCancelled; }

}  // namespace SendFileWaits
