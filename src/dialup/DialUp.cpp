// DialFirstEntry: the phone book's first entry dialled, its status lines shown, the handle kept in g_rasConn.
#include "dialup/DialUp.h"

#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

CRasConnectionReleaser::~CRasConnectionReleaser() {
  RasReleaseConnection(g_rasConn);
  g_rasConn = nullptr;
}

int DialFirstEntry(CDlgMsg& window) {
  // The handle of the previous dial is released here, never hung up.
  RasReleaseConnection(g_rasConn);
  g_rasConn = nullptr;

  Platform::IDialer& dialer = ActiveDialer();
  const std::vector<std::string> entries = dialer.ListEntries();
  const std::string entryName = entries.empty() ? std::string() : entries.front();
  if (entryName.empty()) return 0;  // an empty or unreadable phone book

  Platform::RasDialParams params;
  params.strEntryName = entryName;
  if (dialer.ReadDialParams(entryName, params) != 0) {
    ReportStatus(window, "ダイアル設定取得失敗");
    return 0;
  }

  Platform::RasEntryProperties properties;
  if (dialer.ReadEntryProperties(entryName, properties) != 0) {
    ReportStatus(window, "TEL設定取得失敗");
    return 0;
  }

  // The local number exactly as stored: no area code, no dialling rules.
  params.strPhoneNumber = properties.strLocalPhoneNumber;
  ReportStatus(window, "ダイアル中...[%s]", params.strPhoneNumber.c_str());

  if (RasDial(params, properties, &g_rasConn) == 0) {
    ReportStatus(window, "接続成功");
    return 1;
  }
  // The handle stays in g_rasConn for the hang-up at the close.
  ReportStatusText(window, RasGetErrorString(g_rasConn));
  return 0;
}
