// RasDial, RasHangUp, RasGetErrorString, RasReleaseConnection over the active dialer: the system's or a test's.
#include "dialup/RasConnection.h"

#include <memory>

namespace {

Platform::IDialer* g_pTestDialer = nullptr;

}  // namespace

Platform::IDialer& ActiveDialer() { return g_pTestDialer != nullptr ? *g_pTestDialer : Platform::SystemDialer(); }

void SetDialerForTesting(Platform::IDialer* dialer) { g_pTestDialer = dialer; }

int RasDial(const Platform::RasDialParams& params, const Platform::RasEntryProperties& properties,
            HRASCONN* connection) {
  // release() passes ownership to the caller, on failure too, so that RasGetErrorString can still
  // ask the handle for its text.
  std::unique_ptr<Platform::IDialConnection> dialled;
  const int result = ActiveDialer().Dial(params, properties, dialled);
  *connection = dialled.release();
  return result;
}

std::string RasGetErrorString(HRASCONN connection) {
  return connection == nullptr ? std::string("ダイアル失敗") : connection->ErrorText();
}

int RasHangUp(HRASCONN connection) { return connection == nullptr ? 1 : connection->HangUp(); }

void RasReleaseConnection(HRASCONN connection) { delete connection; }
