// The Remote Access Service's dialer as this system has it. A test machine
// (and Wine) has no phone-book entry: the dial ends before its first step,
// with no status line and no handle.
#include <gtest/gtest.h>

#include <string>

#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "dialup/DialUp.h"
#include "dialup/RasConnection.h"
#include "platform/Dialer.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/WindowBackends.h"

namespace {

class RasDialerTest : public ::testing::Test {
 protected:
  RasDialerTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {
    g_dlgMsg.SetBackendFactoryForTesting(&CreateHeadlessBackend);
    OpenProgressWindow(kTitleReceiving);
  }
  ~RasDialerTest() override {
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }

  CTempDir m_home;
  CFakeClock m_clock;
};

TEST_F(RasDialerTest, EmptyPhoneBookEndsTheDialSilently) {
  ASSERT_TRUE(Platform::SystemDialer().ListEntries().empty()) << "this machine has dial-up entries";
  EXPECT_EQ(&ActiveDialer(), &Platform::SystemDialer());
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), 0);
  EXPECT_EQ(g_dlgMsg.m_lstStatus.GetCount(), 0);
  EXPECT_EQ(g_rasConn, nullptr);
}

}  // namespace
