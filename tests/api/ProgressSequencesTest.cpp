/*
 * Checks the opening and closing of the progress window through the global g_dlgMsg, with a
 * recording backend in place of a real window. A test opens the window, may report a status line,
 * then closes it and compares the recorded events and titles, the time slept on the fake clock and
 * the day's log file. The dialog and the recording log outlive each test, so the fixture resets
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

class ProgressSequencesTest : public ::testing::Test {
 protected:
  ProgressSequencesTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    RecordingLog().Clear();
  }
  // The window goes first, while the recording factory is still set; otherwise an open one would
  // carry over into the next test.
  ~ProgressSequencesTest() override {
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }
  CTempDir m_home;
  CFakeClock m_clock;
};

TEST_F(ProgressSequencesTest, OpeningShowsTheTitleOnGreenInWhite) {
  OpenProgressWindow(kTitleReceiving);
  const CRecordingLog& log = RecordingLog();
  ASSERT_TRUE(g_dlgMsg.IsWindowOpen());
  EXPECT_EQ(log.events.back(), "repaint-title");
  EXPECT_EQ(log.titleTexts.back(), "メール受信");
  EXPECT_EQ(log.titles.back().crBack, 0x00C000u);
  EXPECT_EQ(log.titles.back().crText, 0xFFFFFFu);
  EXPECT_EQ(std::string(kTitleSending), "メール送信");
}

struct CloseCase {
  const char* name;
  int32_t bSucceeded;
  const char* title;
  uint32_t colour;
  uint64_t pauseMs;
};

class CloseSequenceTest : public ProgressSequencesTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseSequenceTest, ResultColoursTheTitleAndSetsThePause) {
  const CloseCase& c = GetParam();
  OpenProgressWindow(kTitleSending);
  ReportStatus(g_dlgMsg, "終了...");
  // Drops what opening and reporting recorded, so the exact event list below holds the close
  // alone.
  RecordingLog().Clear();
  // The 1 says that a window was there to close, not that the job succeeded: the Failure case
  // expects it too.
  EXPECT_EQ(CloseProgressWindow(0, c.bSucceeded), 1);
  const CRecordingLog& log = RecordingLog();
  // Colour, then text, then the immediate repaint, then the pause and the end.
  EXPECT_EQ(log.events, (std::vector<std::string>{"invalidate", "invalidate", "repaint-title", "destroy"}));
  EXPECT_EQ(log.titleTexts.back(), c.title);
  EXPECT_EQ(log.titles.back().crBack, c.colour);
  EXPECT_EQ(log.titles.back().crText, 0xFFFFFFu);
  EXPECT_EQ(m_clock.m_nSleptMs, c.pauseMs);
  EXPECT_FALSE(g_dlgMsg.IsWindowOpen());
  // The clock's day, 7, names the file 07.txt. Comparing the whole file also shows that a close
  // with 0 as first argument adds no line.
  EXPECT_EQ(ReadFileOrEmpty(m_home.Path() + "/MAILLOG/07.txt"), "2006/03/07 09:05:07 09:05:07 終了...\r\n");
}

TEST_P(CloseSequenceTest, WithoutWindowClosesAtOnceAndGivesZero) {
  EXPECT_EQ(CloseProgressWindow(0, GetParam().bSucceeded), 0);
  EXPECT_EQ(m_clock.m_nSleptMs, 0u);
}

// A headless host's window goes through the same close, result and log
// included, only without the pause.
TEST_P(CloseSequenceTest, UndrawnWindowClosesTheSameWayWithoutThePause) {
  const CloseCase& c = GetParam();
  // Must come before the open, as it replaces the factory the constructor set.
  g_dlgMsg.SetBackendFactoryForTesting(&MakeUndrawnRecordingBackend);
  OpenProgressWindow(kTitleSending);
  ReportStatus(g_dlgMsg, "終了...");
  RecordingLog().Clear();
  EXPECT_EQ(CloseProgressWindow(0, c.bSucceeded), 1);
  EXPECT_EQ(RecordingLog().events, (std::vector<std::string>{"invalidate", "invalidate", "repaint-title", "destroy"}));
  EXPECT_EQ(RecordingLog().titleTexts.back(), c.title);
  EXPECT_EQ(m_clock.m_nSleptMs, 0u);
  EXPECT_FALSE(g_dlgMsg.IsWindowOpen());
  EXPECT_EQ(ReadFileOrEmpty(m_home.Path() + "/MAILLOG/07.txt"), "2006/03/07 09:05:07 09:05:07 終了...\r\n");
}

// Colours are 0x00BBGGRR, so 0xFF0000 is blue and 0x0000FF red.
INSTANTIATE_TEST_SUITE_P(Results, CloseSequenceTest,
                         ::testing::Values(CloseCase{"Success", 1, "成功", 0xFF0000, 3000},
                                           CloseCase{"Failure", 0, "失敗", 0x0000FF, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressSequencesTest, DialledJobReportsTheHangUpLine) {
  OpenProgressWindow(kTitleReceiving);
  // A copy taken before the close: being empty, it shows that the logged line came from the close.
  std::vector<std::string> before = g_dlgMsg.m_lstStatus.Lines();
  EXPECT_EQ(CloseProgressWindow(1, 1), 1);
  EXPECT_EQ(ReadFileOrEmpty(m_home.Path() + "/MAILLOG/07.txt"), "2006/03/07 09:05:07 09:05:07 切断処理...\r\n");
  EXPECT_TRUE(before.empty());
}

}  // namespace
