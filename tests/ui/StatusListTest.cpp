/*
 * Checks how ReportStatus() and ReportStatusText() put time-stamped lines into the dialog's status
 * list and pass them to a listener. The fake clock stands at 9:05:07, which gives the lines their
 * fixed "09:05:07 " prefix. A line is listed and heard only while a window is open, so the tests
 * call Create() before they expect one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"
#include "ui/StatusListener.h"

namespace {

class StatusListTest : public ::testing::Test {
 protected:
  StatusListTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {
    m_dlg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    RecordingLog().Clear();
  }
  // Declared before the dialog, so it is constructed first and destroyed last.
  CTempDir m_home;
  CFakeClock m_clock;
  CDlgMsg m_dlg;
};

TEST_F(StatusListTest, ThousandAndFirstLineDropsTheFirst) {
  ASSERT_TRUE(m_dlg.Create());
  for (int i = 1; i <= 1001; ++i) ReportStatus(m_dlg, "line %d", i);
  const std::vector<std::string>& lines = m_dlg.m_lstStatus.Lines();
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "09:05:07 line 2");
  EXPECT_EQ(lines.back(), "09:05:07 line 1001");
  // The selection follows the newest line: with 1000 lines kept, its index is 999.
  EXPECT_EQ(m_dlg.m_lstStatus.GetCurSel(), 999);
}

TEST_F(StatusListTest, EachLineIsAddedSelectedAndRepaintedAtOnce) {
  ASSERT_TRUE(m_dlg.Create());
  RecordingLog().Clear();
  ReportStatus(m_dlg, "a");
  ReportStatus(m_dlg, "b");
  EXPECT_EQ(RecordingLog().events,
            (std::vector<std::string>{"append 09:05:07 a", "select 0", "repaint-list", "append 09:05:07 b",
                                      "select 1", "repaint-list"}));
}

TEST_F(StatusListTest, NextWindowStartsWithAnEmptyList) {
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "first window");
  EXPECT_EQ(m_dlg.DestroyWindow(), 1);
  EXPECT_EQ(m_dlg.DestroyWindow(), 0);
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_EQ(m_dlg.m_lstStatus.GetCount(), 0);
}

TEST_F(StatusListTest, PercentInATextMessageIsNotAFormat) {
  ASSERT_TRUE(m_dlg.Create());
  // Passed to ReportStatus() as a format, this text would make %s and %n read arguments that do
  // not exist.
  ReportStatusText(m_dlg, "error 100% %s %n");
  EXPECT_EQ(m_dlg.m_lstStatus.Lines().back(), "09:05:07 error 100% %s %n");
}

TEST_F(StatusListTest, LongMessageIsCutAtACharacterBoundary) {
  ASSERT_TRUE(m_dlg.Create());
  // 1022 ASCII bytes and then a double-byte character that would straddle
  // the 1023-byte limit.
  const std::string message = std::string(1022, 'x') + "表表";
  ReportStatus(m_dlg, "%s", message.c_str());
  const std::string& line = m_dlg.m_lstStatus.Lines().back();
  // The limit applies to the message alone: with the 9-byte prefix the line is 1031 bytes long.
  EXPECT_EQ(line, "09:05:07 " + std::string(1022, 'x'));

  // Here 1021 + 2 = 1023 bytes fit exactly, so the first double-byte character stays and the
  // second is dropped.
  ReportStatus(m_dlg, "%s", (std::string(1021, 'y') + "表表").c_str());
  EXPECT_EQ(m_dlg.m_lstStatus.Lines().back(), "09:05:07 " + std::string(1021, 'y') + "表");
}

struct Heard {
  std::vector<std::string> lines;
};

// Copies the line into a std::string, so the pointer is not needed after the call.
void Listen(const char* line, void* context) { static_cast<Heard*>(context)->lines.emplace_back(line); }

TEST_F(StatusListTest, ListenerHearsListedLinesOnly) {
  Heard heard;
  SetStatusListenerCallback(&Listen, &heard);
  ReportStatus(m_dlg, "no window yet");
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "メール[%s]", "Hello");
  m_dlg.DestroyWindow();
  ReportStatus(m_dlg, "after the window");
  // The context points to a local variable, so the listener must be removed before the test
  // returns.
  SetStatusListenerCallback(nullptr, nullptr);
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "listener removed");
  EXPECT_EQ(heard.lines, std::vector<std::string>{"09:05:07 メール[Hello]"});
}

}  // namespace
