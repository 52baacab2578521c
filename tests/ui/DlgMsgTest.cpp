/*
 * Drives a CDlgMsg against a recording backend and a fake clock, so that window calls can be read
 * back from RecordingLog() and a pause is measured by the sleep the clock has counted. The backend
 * factory is installed before a test calls Create(), since a test may also need the dialog without
 * a window. The checks cover the title, what carries over to the next window and how
 * CloseAfterPause() ends, the last mostly for both a success and a failure.
 */
#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "ui/DlgMsg.h"

namespace {

class DlgMsgTest : public ::testing::Test {
 protected:
  DlgMsgTest() : m_clock(2006, 3, 7, 9, 5, 7) {
    m_dlg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    // The log outlives a single test, and leftover events would upset checks such as
    // events.front().
    RecordingLog().Clear();
  }
  CFakeClock m_clock;
  CDlgMsg m_dlg;
};

TEST_F(DlgMsgTest, FreshWindowShowsTemplateTitleAndVersionRelease) {
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_EQ(RecordingLog().events.front(), "create Version");
  EXPECT_EQ(RecordingLog().titleTexts.front(), "タイトル");
  EXPECT_EQ(RecordingLog().events.at(1), "version Ver 1.10");
  EXPECT_EQ(m_dlg.m_stcVersion.m_strText, "Ver 1.10");
  EXPECT_EQ(m_dlg.m_stcTitle.GetWindowText(), "タイトル");
  EXPECT_EQ(m_dlg.m_btnOk.m_strText, "了解");
  EXPECT_FALSE(m_dlg.m_btnOk.m_bVisible);
  EXPECT_EQ(m_dlg.m_lstStatus.GetCount(), 0);
}

TEST_F(DlgMsgTest, TitleColourRepaintsOnlyWhenItChanges) {
  ASSERT_TRUE(m_dlg.Create());
  RecordingLog().Clear();
  m_dlg.SetTitleColor(0x00C000);
  m_dlg.SetTitleColor(0x00C000);
  EXPECT_EQ(RecordingLog().Count("invalidate"), 1);
  m_dlg.SetTitleTextColor(0xFFFFFF);
  m_dlg.SetTitleTextColor(0xFFFFFF);
  // Unlike the background colour, the text colour repaints even when it is unchanged: 1 + 2 = 3.
  EXPECT_EQ(RecordingLog().Count("invalidate"), 3);
  EXPECT_EQ(RecordingLog().titles.back().crBack, 0x00C000u);
  EXPECT_EQ(RecordingLog().titles.back().crText, 0xFFFFFFu);
}

TEST_F(DlgMsgTest, LabelDefaultsAndFont) {
  const CColorLabel& label = m_dlg.m_stcTitle;
  EXPECT_EQ(label.m_crText, 0x000000u);
  EXPECT_EQ(label.m_nFormat, 0x25u);
  EXPECT_EQ(label.m_font.strFaceName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(label.m_font.nHeight, 24);
  EXPECT_EQ(label.m_font.nWidth, 0);
  EXPECT_EQ(label.m_font.nWeight, 400);
  EXPECT_EQ(label.m_font.nCharSet, 1);
}

TEST_F(DlgMsgTest, TitleOperationsWithoutWindowOnlyStore) {
  m_dlg.SetTitleColor(0x0000FF);
  m_dlg.SetTitleText("失敗");
  m_dlg.RepaintTitle();
  // Without Create() no call may reach the backend, yet the colour is kept for a later window.
  EXPECT_TRUE(RecordingLog().events.empty());
  EXPECT_EQ(m_dlg.m_stcTitle.m_crBack, 0x0000FFu);
}

TEST_F(DlgMsgTest, ColoursSurviveIntoTheNextWindow) {
  ASSERT_TRUE(m_dlg.Create());
  m_dlg.SetTitleColor(0xFF0000);
  m_dlg.SetTitleText("成功");
  m_dlg.DestroyWindow();
  RecordingLog().Clear();
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_EQ(RecordingLog().titles.front().crBack, 0xFF0000u);
  EXPECT_EQ(RecordingLog().titleTexts.front(), "タイトル");
}

TEST_F(DlgMsgTest, KeyboardCannotEndTheWindow) {
  ASSERT_TRUE(m_dlg.Create());
  m_dlg.OnOK();
  m_dlg.OnCancel();
  EXPECT_TRUE(m_dlg.IsWindowOpen());
  EXPECT_EQ(m_dlg.m_bAcknowledged, 0);
}

struct PauseCase {
  int32_t bSucceeded;
  uint64_t expectedMs;
};

class DlgMsgPauseTest : public DlgMsgTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(DlgMsgPauseTest, PauseLastsItsLengthInHundredMillisecondSleeps) {
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_EQ(m_dlg.CloseAfterPause(GetParam().bSucceeded), 1);
  // Only the total is checked: 3000 ms after a success, 6000 ms after a failure.
  EXPECT_EQ(m_clock.m_nSleptMs, GetParam().expectedMs);
  EXPECT_FALSE(m_dlg.IsWindowOpen());
  EXPECT_EQ(RecordingLog().events.back(), "destroy");
}

// Nothing on screen, nothing to read: no window at all, or one whose
// backend draws nothing (a headless host's), closes without the pause.
TEST_P(DlgMsgPauseTest, WithoutWindowClosesAtOnceAndGivesZero) {
  EXPECT_EQ(m_dlg.CloseAfterPause(GetParam().bSucceeded), 0);
  EXPECT_EQ(m_clock.m_nSleptMs, 0u);
}

TEST_P(DlgMsgPauseTest, UndrawnWindowClosesAtOnce) {
  m_dlg.SetBackendFactoryForTesting(&MakeUndrawnRecordingBackend);
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_FALSE(m_dlg.IsDrawnOnScreen());
  // The result is 1 because a window existed and was destroyed, even though no time was spent.
  EXPECT_EQ(m_dlg.CloseAfterPause(GetParam().bSucceeded), 1);
  EXPECT_EQ(m_clock.m_nSleptMs, 0u);
  EXPECT_FALSE(m_dlg.IsWindowOpen());
  EXPECT_EQ(RecordingLog().events.back(), "destroy");
}

TEST_P(DlgMsgPauseTest, SurvivesTickWrapAround) {
  // This is 256 ms before the 32-bit counter wraps, so both pauses cross zero. A deadline of start
  // + 3000 would wrap to 2744, and a plain "now < deadline" check would end the pause at once.
  m_clock.SetTick(0xFFFFFF00u);
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_EQ(m_dlg.CloseAfterPause(GetParam().bSucceeded), 1);
  EXPECT_EQ(m_clock.m_nSleptMs, GetParam().expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Results, DlgMsgPauseTest,
                         ::testing::Values(PauseCase{1, 3000}, PauseCase{0, 6000}),
                         [](const auto& info) { return info.param.bSucceeded ? "Success" : "Failure"; });

TEST_F(DlgMsgTest, AcknowledgementEndsThePause) {
  ASSERT_TRUE(m_dlg.Create());
  m_clock.m_onSleep = [this] {
    // Acknowledges in the middle of the pause; no further sleep may follow, so the total stays at
    // 500 instead of reaching 6000.
    if (m_clock.m_nSleptMs == 500) m_dlg.OnAcknowledge();
  };
  EXPECT_EQ(m_dlg.CloseAfterPause(0), 1);
  EXPECT_EQ(m_clock.m_nSleptMs, 500u);
  // The flag is never cleared: the next pause ends at once.
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_EQ(m_dlg.CloseAfterPause(1), 1);
  // The clock's count is cumulative, so an unchanged 500 means the second pause added nothing.
  EXPECT_EQ(m_clock.m_nSleptMs, 500u);
}

}  // namespace
