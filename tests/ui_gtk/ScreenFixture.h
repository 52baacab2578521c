// What the on-screen tests share: a private X server, the test host running
// on it, and the places of the window's parts on the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"
#include "ui_gtk/HostProcess.h"
#include "ui_gtk/XScreen.h"
#include "ui_gtk/XvfbServer.h"

// The window's outer size on screen and the places of its controls in it.
inline constexpr int kWindowWidth = 552;
inline constexpr int kWindowHeight = 274;
inline constexpr ScreenRect kListInWindow{17, 81, 518, 160};
inline constexpr ScreenRect kVersionInWindow{453, 245, 82, 24};

inline constexpr uint32_t kGreen = 0x00C000;
inline constexpr uint32_t kBlue = 0x0000FF;
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kHighlight = 0x3399FF;

inline ScreenRect Offset(const ScreenRect& inner, const ScreenRect& outer) {
  return ScreenRect{outer.x + inner.x, outer.y + inner.y, inner.width, inner.height};
}

inline ScreenRect Inset(const ScreenRect& r, int by) {
  return ScreenRect{r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
}

// Rows of an area in which at least minPerRow pixels have the colour,
// joined into bands: (first row, last row) each.
inline std::vector<std::pair<int, int>> ColorBands(const CScreenImage& shot, const ScreenRect& area, uint32_t rgb,
                                                   int minPerRow) {
  std::vector<std::pair<int, int>> bands;
  for (int y = area.y; y < area.Bottom(); ++y) {
    const bool hit = shot.CountColor(ScreenRect{area.x, y, area.width, 1}, rgb) >= minPerRow;
    if (!hit) continue;
    if (!bands.empty() && bands.back().second == y - 1) {
      bands.back().second = y;
    } else {
      bands.emplace_back(y, y);
    }
  }
  return bands;
}

class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!m_server.Start(error)) GTEST_SKIP() << "no X server for the window tests: " << error;
    m_screen = std::make_unique<CXScreen>(m_server.Display());
    ASSERT_TRUE(m_screen->Connected()) << "cannot open " << m_server.Display();
  }

  // The toolkit reports misuse (drawing before layout, and the like) as
  // criticals and warnings on stderr, the sanitizers their findings; a host
  // must finish without any.
  void TearDown() override {
    for (auto& host : m_hosts) {
      const std::string errors = host->Stop();
      for (const char* mark : {"CRITICAL", "WARNING", "Sanitizer", "runtime error"}) {
        EXPECT_EQ(errors.find(mark), std::string::npos) << errors;
      }
    }
  }

  // A test host on the private display (changes may add to or undo that).
  CHostProcess& StartHost(EnvironmentChanges changes = {}) {
    EnvironmentChanges environment{{"DISPLAY", m_server.Display()},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"TARVEX_WINDOW", std::nullopt},
                                   {"TARVEX_HOME", m_home.Path()},
                                   // no accessibility bus on a test server
                                   {"NO_AT_BRIDGE", "1"}};
    for (auto& change : changes) environment.push_back(std::move(change));
    m_hosts.push_back(std::make_unique<CHostProcess>());
    EXPECT_TRUE(m_hosts.back()->Start(TARVEX_WINDOW_TEST_HOST, environment));
    return *m_hosts.back();
  }

  // The one window the host has on screen.
  ScreenRect HostWindow(CHostProcess& host) {
    MappedWindow window;
    if (!m_screen->WaitForWindowOf(host.Pid(), 5000, window)) return {};
    return window.rect;
  }

  // Keeps a picture for the documentation when TARVEX_SCREENSHOT_DIR is set.
  void KeepScreenshot(const std::string& name, const ScreenRect& area) {
    const char* dir = std::getenv("TARVEX_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0') return;
    const std::string command = "import -display " + m_server.Display() + " -window root -crop " +
                                std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                                std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage '" + dir + "/" +
                                name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  CXvfbServer m_server;
  std::unique_ptr<CXScreen> m_screen;
  CTempDir m_home;
  std::vector<std::unique_ptr<CHostProcess>> m_hosts;
};
