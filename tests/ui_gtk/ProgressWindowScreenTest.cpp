// The progress window as a person sees it, read back from the screen of a
// private X server. The host answers each command and then sits in a
// blocking read without ever running an event loop, so everything checked
// here was painted by the library's immediate repaints alone.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "ui_gtk/ScreenFixture.h"
#include "ui_gtk/TestTime.h"

namespace {

class ProgressWindowOnScreen : public ScreenFixture {
 protected:
  // Opens the window for receiving and returns where it is.
  ScreenRect OpenReceiving(CHostProcess& host) {
    EXPECT_EQ(host.Command("open receive"), "OK");
    return HostWindow(host);
  }
};

TEST_F(ProgressWindowOnScreen, OpensCentredWithGreenTitleWhiteCentredTextAndVersionLabel) {
  CHostProcess& host = StartHost();
  const ScreenRect window = OpenReceiving(host);
  ASSERT_FALSE(window.Empty()) << "no window appeared";
  EXPECT_EQ(window.width, kWindowWidth);
  EXPECT_EQ(window.height, kWindowHeight);
  EXPECT_NEAR(window.x, (m_server.Width() - kWindowWidth) / 2, 1);
  EXPECT_NEAR(window.y, (m_server.Height() - kWindowHeight) / 2, 1);

  const CScreenImage shot = m_screen->Capture();
  // The title: a large green area across the top of the window...
  const ScreenRect green = shot.BoundingBox(window, [](uint32_t p) { return p == kGreen; });
  ASSERT_FALSE(green.Empty()) << "no #00C000 title";
  EXPECT_GE(green.width, 500);
  EXPECT_GE(green.height, 40);
  EXPECT_LT(green.y - window.y, 30);
  EXPECT_GT(shot.CountColor(green, kGreen), green.width * green.height * 3 / 4);
  // ...with white text in its middle, on one line, centred both ways.
  const ScreenRect text = shot.BoundingBox(green, IsWhite);
  ASSERT_FALSE(text.Empty()) << "no white title text";
  EXPECT_GT(shot.Count(green, IsWhite), 100);
  EXPECT_NEAR(text.x - green.x, green.Right() - text.Right(), 3);
  EXPECT_NEAR(text.y - green.y, green.Bottom() - text.Bottom(), 4);
  EXPECT_LE(text.height, 26) << "the title should be one line of a 24 pixel font";
  EXPECT_GE(text.height, 14);

  // The version label holds text; the new list holds none and nothing is selected.
  EXPECT_GT(shot.Count(Inset(Offset(kVersionInWindow, window), 3), IsDarkText), 20);
  const ScreenRect list = Inset(Offset(kListInWindow, window), 2);
  EXPECT_EQ(shot.Count(list, IsDarkText), 0);
  EXPECT_EQ(shot.CountColor(list, kHighlight), 0);
}

TEST_F(ProgressWindowOnScreen, EachStatusLineIsPaintedAndSelectedWhileTheHostBlocks) {
  CHostProcess& host = StartHost();
  const ScreenRect window = OpenReceiving(host);
  ASSERT_FALSE(window.Empty());
  const ScreenRect list = Inset(Offset(kListInWindow, window), 2);

  // One line at a time: the newest line is highlighted, one row further
  // down each time, and the older lines stay visible above it.
  std::vector<std::pair<int, int>> firstBand;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(host.Command("lines 1"), "OK " + std::to_string(n));
    const CScreenImage shot = m_screen->Capture();
    const auto bands = ColorBands(shot, list, kHighlight, 200);
    ASSERT_EQ(bands.size(), 1u) << "line " << n << ": expected one highlighted row";
    const int rowHeight = bands[0].second - bands[0].first + 1;
    EXPECT_GE(rowHeight, 14);
    EXPECT_LE(rowHeight, 26);
    if (n == 1) {
      firstBand = bands;
      EXPECT_LT(bands[0].first - list.y, 4) << "the first line starts at the top";
    } else {
      EXPECT_NEAR(bands[0].first, firstBand[0].first + (n - 1) * rowHeight, 1);
    }
    const ScreenRect band{list.x, bands[0].first, list.width, rowHeight};
    EXPECT_GT(shot.Count(band, IsWhite), 30) << "the highlighted line has light text";
    const ScreenRect above{list.x, list.y, list.width, bands[0].first - list.y};
    if (n > 1) {
      EXPECT_GT(shot.Count(above, IsDarkText), 30 * (n - 1)) << "older lines are shown";
    }
  }
  KeepScreenshot("progress-window-receiving", window);

  // More lines than the list can show: it scrolls so that the newest line
  // sits at the bottom, and a scroll bar takes room at the side.
  const CScreenImage few = m_screen->Capture();
  const ScreenRect fewBand = few.BoundingBox(list, [](uint32_t p) { return p == kHighlight; });
  ASSERT_EQ(host.Command("lines 27"), "OK 30");
  const CScreenImage many = m_screen->Capture();
  const auto bands = ColorBands(many, list, kHighlight, 200);
  ASSERT_EQ(bands.size(), 1u);
  const int rowHeight = bands[0].second - bands[0].first + 1;
  EXPECT_LE(list.Bottom() - 1 - bands[0].second, rowHeight / 2 + 2) << "the newest line is not scrolled into view";
  const ScreenRect manyBand = many.BoundingBox(list, [](uint32_t p) { return p == kHighlight; });
  EXPECT_LT(manyBand.width, fewBand.width - 5) << "no vertical scroll bar";
  EXPECT_GT(many.Count(ScreenRect{list.x, list.y, list.width, bands[0].first - list.y}, IsDarkText), 200);
}

// Past 1000 lines the oldest line goes for each new one; the view must stay
// on the newest line while the lines above it are taken away.
TEST_F(ProgressWindowOnScreen, NewestLineStaysInViewWhileTheOldestLinesAreDropped) {
  CHostProcess& host = StartHost();
  const ScreenRect window = OpenReceiving(host);
  ASSERT_FALSE(window.Empty());
  const ScreenRect list = Inset(Offset(kListInWindow, window), 2);
  ASSERT_EQ(host.Command("lines 1000", 60000), "OK 1000");
  const CScreenImage full = m_screen->Capture();
  ASSERT_EQ(host.Command("lines 5", 10000), "OK 1000");
  const CScreenImage after = m_screen->Capture();

  const auto before = ColorBands(full, list, kHighlight, 200);
  const auto bands = ColorBands(after, list, kHighlight, 200);
  ASSERT_EQ(bands.size(), 1u);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(bands[0], before[0]) << "the newest line moved";
  const int rowHeight = bands[0].second - bands[0].first + 1;
  EXPECT_LE(list.Bottom() - 1 - bands[0].second, rowHeight / 2 + 2);
}

struct CloseCase {
  const char* name;
  int bSucceeded;
  uint32_t titleColor;
  int nPauseMs;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ProgressWindowClosing : public ProgressWindowOnScreen, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ProgressWindowClosing, ShowsTheResultColourForThePauseThenDisappears) {
  const CloseCase& c = GetParam();
  CHostProcess& host = StartHost();
  const ScreenRect window = OpenReceiving(host);
  ASSERT_FALSE(window.Empty());
  ASSERT_EQ(host.Command("lines 3"), "OK 3");

  host.Send(std::string("close ") + (c.bSucceeded ? "1" : "0"));
  ASSERT_EQ(host.ReadLine(5000), "CLOSING");
  const int64_t start = MonotonicMs();

  // The host thread is now inside the pause; the result colour must be
  // there all the same, with the white text still on it.
  ScreenRect title;
  CScreenImage shot;
  while (MonotonicMs() - start < c.nPauseMs - 1000) {
    shot = m_screen->Capture();
    title = shot.BoundingBox(window, [&](uint32_t p) { return p == c.titleColor; });
    if (title.width >= 500) break;
    SleepForMs(50);
  }
  ASSERT_GE(title.width, 500) << "the title never showed the result colour";
  EXPECT_GE(title.height, 40);
  EXPECT_EQ(shot.CountColor(window, kGreen), 0);
  EXPECT_GT(shot.Count(title, IsWhite), 50);
  KeepScreenshot(c.bSucceeded ? "progress-window-success" : "progress-window-failure", window);

  // Still up a little before the end of the pause.
  SleepForMs(start + c.nPauseMs - 600 - MonotonicMs());
  EXPECT_EQ(m_screen->WindowsOf(host.Pid()).size(), 1u) << "the window went before the pause was over";

  ASSERT_EQ(host.ReadLine(c.nPauseMs + 3000), "OK 1");
  const int64_t elapsed = MonotonicMs() - start;
  EXPECT_GE(elapsed, c.nPauseMs - 50);
  EXPECT_LT(elapsed, c.nPauseMs + 1500);

  // Gone from the server and from the screen, with no event loop run since.
  EXPECT_TRUE(m_screen->WaitForNoWindowOf(host.Pid(), 2000));
  const CScreenImage after = m_screen->Capture();
  EXPECT_EQ(after.Count(window, [](uint32_t p) { return p != 0; }), 0) << "the window is still on screen";
}

INSTANTIATE_TEST_SUITE_P(Results, ProgressWindowClosing,
                         ::testing::Values(CloseCase{"Success", 1, kBlue, 3000}, CloseCase{"Failure", 0, kRed, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressWindowOnScreen, EnterEscAndTheCloseRequestLeaveTheWindowAsItIs) {
  CHostProcess& host = StartHost();
  ASSERT_EQ(host.Command("open receive"), "OK");
  MappedWindow window;
  ASSERT_TRUE(m_screen->WaitForWindowOf(host.Pid(), 5000, window));

  // The events wait in the host's queue until it serves its event loop.
  m_screen->PressKey(window.id, XK_Return);
  m_screen->PressKey(window.id, XK_Escape);
  m_screen->PressKey(window.id, XK_KP_Enter);
  m_screen->RequestClose(window.id);
  EXPECT_EQ(host.Command("serve 1000", 5000), "OK");

  EXPECT_EQ(m_screen->WindowsOf(host.Pid()).size(), 1u);
  const std::string state = host.Command("state");
  EXPECT_NE(state.find("open=1"), std::string::npos) << state;
  EXPECT_NE(state.find("ack=0"), std::string::npos) << state;
  // The window still works: a new line reaches the screen.
  ASSERT_EQ(host.Command("lines 1"), "OK 1");
  const CScreenImage shot = m_screen->Capture();
  EXPECT_GT(shot.CountColor(Inset(Offset(kListInWindow, window.rect), 2), kHighlight), 200);
}

// A host that runs GTK itself keeps its own start-up (the toolkit warns when
// it is started twice or reconfigured late), and the window also paints
// through the toolkit's own repaints while that host serves its event loop.
TEST_F(ProgressWindowOnScreen, WorksInAHostThatRunsGtkItself) {
  CHostProcess& host = StartHost();
  ASSERT_EQ(host.Command("host-gtk"), "OK");
  const ScreenRect window = OpenReceiving(host);
  ASSERT_FALSE(window.Empty());
  ASSERT_EQ(host.Command("lines 3"), "OK 3");
  ASSERT_EQ(host.Command("serve 500"), "OK");

  const CScreenImage shot = m_screen->Capture();
  EXPECT_GT(shot.CountColor(window, kGreen), 500 * 40);
  EXPECT_EQ(ColorBands(shot, Inset(Offset(kListInWindow, window), 2), kHighlight, 200).size(), 1u);
  EXPECT_EQ(host.Command("maps"), "OK module=1 gtk=1");
}

TEST_F(ProgressWindowOnScreen, MessageBoxIsModalUntilItsButtonIsPressed) {
  CHostProcess& host = StartHost();
  host.Send("msgbox socket init error");
  MappedWindow box;
  ASSERT_TRUE(m_screen->WaitForWindowOf(host.Pid(), 5000, box)) << "no message box appeared";
  // The host stays in the call while the box is up.
  EXPECT_EQ(host.ReadLine(300), "");
  const CScreenImage shot = m_screen->Capture();
  EXPECT_GT(shot.Count(box.rect, IsDarkText), 50) << "the box shows no text";

  m_screen->PressKey(box.id, XK_Return);
  EXPECT_EQ(host.ReadLine(5000), "OK");
  EXPECT_TRUE(m_screen->WaitForNoWindowOf(host.Pid(), 2000));
}

}  // namespace
