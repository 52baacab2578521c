// A receiving job against a private Dovecot with the user alice/secret,
// through the static archive: the base folder is a fresh temporary folder,
// the window is recorded, sleeps return at once, status lines are captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/DovecotServer.h"
#include "support/InstantSleepClock.h"
#include "support/StatusCapture.h"
#include "support/TempDir.h"

class CReceivingJobTest : public ::testing::Test {
 protected:
  CReceivingJobTest();
  ~CReceivingJobTest() override;

  std::string LoginLine() const { return "ログイン[" + m_server.Address() + "]..."; }
  // DisConnectPopServer gives 1 and leaves the title 'text' on 'colour'.
  void ExpectClosedWith(const char* text, uint32_t colour);

  CTempDir m_home;
  CInstantSleepClock m_clock;
  CDovecotServer m_server;
  CStatusCapture m_status;
};
