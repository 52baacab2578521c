// The progress window's opening and closing steps, with the dial-up and
// hang-up that go with them.
#include "api/ProgressSequences.h"

#include <string>
#include <vector>

#include "api/CallAdmission.h"
#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "api/StatusLines.h"
#include "dialup/DialUp.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

bool DialForJob() {
  // DialFirstEntry's own test for an entry, told apart here so that the
  // line says why nothing was dialled.
  const std::vector<std::string> entries = ActiveDialer().ListEntries();
  if (entries.empty() || entries.front().empty()) {
    ReportStatusText(g_dlgMsg, StatusLines::kDialNoEntry);
    return false;
  }
  // A cancel from a handler the dial's wait serves ends the dial, and the
  // job with it.
  Platform::IDialer& dialer = ActiveDialer();
  dialer.SetCancel(&g_callAdmission.CallCancel());
  const int dialled = DialFirstEntry(g_dlgMsg);
  dialer.SetCancel(nullptr);
  return dialled != 0 && !g_callAdmission.CallCancel().Requested();
}

void OpenProgressWindow(const char* pszTitle) {
  g_dlgMsg.Create();  // a window that cannot be made is not reported
  g_dlgMsg.SetTitleText(pszTitle);
  g_dlgMsg.SetTitleColor(kColorGreen);
  g_dlgMsg.SetTitleTextColor(kColorWhite);
  g_dlgMsg.RepaintTitle();
}

int32_t CloseProgressWindow(int32_t bDialUp, int32_t bSucceeded, bool bPause) {
  if (bDialUp) {
    ReportStatusText(g_dlgMsg, StatusLines::kHangingUp);
    if (g_rasConn != nullptr) RasHangUp(g_rasConn);
  }
  g_dlgMsg.SetTitleColor(bSucceeded ? kColorBlue : kColorRed);
  g_dlgMsg.SetTitleText(bSucceeded ? "成功" : "失敗");
  g_dlgMsg.RepaintTitle();
  return bPause ? g_dlgMsg.CloseAfterPause(bSucceeded) : g_dlgMsg.DestroyWindow();
}
