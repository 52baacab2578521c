#include "dialup/DialUp.h"

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "dialup/RasConnection.h"
#include "platform/PhoneBook.h"
#include "ui/ReportStatus.h"

int DialFirstEntry() {
  // The handle of the previous dial is released here, never hung up.
  RasReleaseConnection(g_rasConn);
  g_rasConn = nullptr;

  const std::vector<std::string> entries = Platform::RasEnumEntries();
  const std::string entryName = entries.empty() ? std::string() : entries.front();
  if (entryName.empty()) return 0;  // an empty or unreadable phone book

  Platform::RasDialParams params;
  params.strEntryName = entryName;
  if (Platform::RasGetEntryDialParams(entryName, params) != 0) {
    ReportStatus(g_dlgMsg, "ダイアル設定取得失敗");
    return 0;
  }

  Platform::RasEntryProperties properties;
  if (Platform::RasGetEntryProperties(entryName, properties) != 0) {
    ReportStatus(g_dlgMsg, "TEL設定取得失敗");
    return 0;
  }

  // The local number exactly as stored: no area code, no dialling rules.
  params.strPhoneNumber = properties.strLocalPhoneNumber;
  ReportStatus(g_dlgMsg, "ダイアル中...[%s]", params.strPhoneNumber.c_str());

  if (RasDial(params, properties, &g_rasConn) == 0) {
    ReportStatus(g_dlgMsg, "接続成功");
    return 1;
  }
  // The handle stays in g_rasConn for the hang-up at the close.
  ReportStatusText(g_dlgMsg, RasGetErrorString(g_rasConn));
  return 0;
}
