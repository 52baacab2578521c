/*
 * Points the global window at the recorder for the length of one test and checks how a job ended.
 */
#include "support/ReceivingJobTest.h"

#include "api/Globals.h"
#include "pop3/PopClient.h"
#include "support/RecordingBackend.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

CReceivingJobTest::CReceivingJobTest() : m_home(true) {
  g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
  RecordingLog().Clear();
  m_server.AddUser("alice", "secret");
}

CReceivingJobTest::~CReceivingJobTest() {
  // Runs before the members are destroyed, so the server and the clock still exist during Quit.
  g_popClient.Quit();
  g_dlgMsg.DestroyWindow();
  g_dlgMsg.SetBackendFactoryForTesting(nullptr);
}

void CReceivingJobTest::ExpectClosedWith(const char* text, uint32_t colour) {
  EXPECT_EQ(DisConnectPopServer(), 1);
  // Ends the check here, since back() needs at least one entry.
  ASSERT_FALSE(RecordingLog().titleTexts.empty());
  EXPECT_EQ(RecordingLog().titleTexts.back(), text);
  EXPECT_EQ(RecordingLog().titles.back().crBack, colour);
}
