// When the window module is loaded, and what a host gets when it is not:
// the window still "exists" headless, so status lines are listed and logged
// as usual, and nothing of the toolkit enters the process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ui_gtk/ScreenFixture.h"
#include "ui_gtk/TestTime.h"

namespace {

enum class DisplayKind { kNone, kTestServer, kNoServerThere };

struct LoadingCase {
  const char* name;
  DisplayKind display;
  const char* pszWindowChoice;  // TARVEX_WINDOW, or null for unset
  bool bModuleLoaded;
  bool bGtkLoaded;
  bool bOnScreen;
};

void PrintTo(const LoadingCase& c, std::ostream* os) { *os << c.name; }

class WindowModuleLoading : public ScreenFixture, public ::testing::WithParamInterface<LoadingCase> {
 protected:
  // A display number nobody serves.
  static std::string UnservedDisplay() {
    for (int n = 900; n < 1000; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (access(socket.c_str(), F_OK) != 0) return ":" + std::to_string(n);
    }
    return ":999";
  }
};

TEST_P(WindowModuleLoading, LoadsTheModuleOnlyWithADisplayAndNeverBreaksTheHost) {
  const LoadingCase& c = GetParam();
  EnvironmentChanges changes;
  switch (c.display) {
    case DisplayKind::kNone:
      changes.push_back({"DISPLAY", std::nullopt});
      break;
    case DisplayKind::kTestServer:
      break;
    case DisplayKind::kNoServerThere:
      changes.push_back({"DISPLAY", UnservedDisplay()});
      break;
  }
  if (c.pszWindowChoice != nullptr) changes.push_back({"TARVEX_WINDOW", std::string(c.pszWindowChoice)});
  // The host's own locale must survive the toolkit's start-up.
  changes.push_back({"LC_ALL", std::string("C.UTF-8")});
  CHostProcess& host = StartHost(changes);

  ASSERT_EQ(host.Command("open receive"), "OK");
  EXPECT_EQ(host.Command("lines 2"), "OK 2");
  EXPECT_EQ(host.Command("state"), "OK open=1 ack=0 lines=2 locale=C");
  EXPECT_EQ(host.Command("maps"), std::string("OK module=") + (c.bModuleLoaded ? "1" : "0") +
                                      " gtk=" + (c.bGtkLoaded ? "1" : "0"));
  if (c.display == DisplayKind::kTestServer) {
    MappedWindow window;
    EXPECT_EQ(m_screen->WaitForWindowOf(host.Pid(), c.bOnScreen ? 5000 : 300, window), c.bOnScreen);
  }
  // The closing pause is for whoever watches the window; with none on
  // screen the close comes at once. (The pause on screen is timed by
  // ProgressWindowClosing.)
  if (!c.bOnScreen) {
    host.Send("close 0");
    ASSERT_EQ(host.ReadLine(5000), "CLOSING");
    const int64_t start = MonotonicMs();
    EXPECT_EQ(host.ReadLine(5000), "OK 1");
    EXPECT_LT(MonotonicMs() - start, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, WindowModuleLoading,
    ::testing::Values(LoadingCase{"NoDisplay", DisplayKind::kNone, nullptr, false, false, false},
                      LoadingCase{"WindowNone", DisplayKind::kTestServer, "none", false, false, false},
                      LoadingCase{"Display", DisplayKind::kTestServer, nullptr, true, true, true},
                      LoadingCase{"DisplayWithWindowChoiceOther", DisplayKind::kTestServer, "gtk", true, true, true},
                      LoadingCase{"DisplayWithoutServer", DisplayKind::kNoServerThere, nullptr, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host whose folder holds no module (and none is installed) stays headless.
TEST_F(ScreenFixture, HostWithoutTheModuleBesideItStaysHeadless) {
  if (std::filesystem::exists(std::string(TARVEX_MODULE_INSTALL_DIR) + "/libtarvex-gtk.so")) {
    GTEST_SKIP() << "a module is installed in " << TARVEX_MODULE_INSTALL_DIR;
  }
  CTempDir folder;
  const std::string copy = folder.File("tarvex_window_test_host");
  std::filesystem::copy_file(TARVEX_WINDOW_TEST_HOST, copy);
  chmod(copy.c_str(), 0755);
  m_hosts.push_back(std::make_unique<CHostProcess>());
  CHostProcess& host = *m_hosts.back();
  ASSERT_TRUE(host.Start(copy, {{"DISPLAY", m_server.Display()}, {"TARVEX_HOME", folder.Path()}}));

  ASSERT_EQ(host.Command("open receive"), "OK");
  EXPECT_EQ(host.Command("lines 1"), "OK 1");
  EXPECT_EQ(host.Command("maps"), "OK module=0 gtk=0");
  MappedWindow window;
  EXPECT_FALSE(m_screen->WaitForWindowOf(host.Pid(), 300, window));
}

// A port on the loopback interface where nobody listens.
int ClosedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Through the real shared library: the module is found beside libtarvex.so.
TEST_F(ScreenFixture, TheSharedLibraryFindsTheModuleBesideItself) {
  m_hosts.push_back(std::make_unique<CHostProcess>());
  CHostProcess& host = *m_hosts.back();
  const std::string target = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  ASSERT_TRUE(host.Start(TARVEX_SHARED_LIBRARY_HOST, {TARVEX_SHARED_LIBRARY, target},
                         {{"DISPLAY", m_server.Display()}, {"TARVEX_HOME", m_home.Path()}, {"NO_AT_BRIDGE", "1"},
                          {"TARVEX_WINDOW", std::nullopt}}));
  EXPECT_EQ(host.ReadLine(40000), "CONNECT 0");
  const std::string library = TARVEX_SHARED_LIBRARY;
  EXPECT_EQ(host.ReadLine(5000), "MODULE " + library.substr(0, library.rfind('/')) + "/libtarvex-gtk.so");
  MappedWindow window;
  ASSERT_TRUE(m_screen->WaitForWindowOf(host.Pid(), 5000, window));
  // The failed login is listed while the title still says what the job is.
  const CScreenImage shot = m_screen->Capture();
  EXPECT_GT(shot.CountColor(window.rect, kGreen), 500 * 40);
  EXPECT_GT(shot.Count(Inset(Offset(kListInWindow, window.rect), 2), IsDarkText), 50);
}

}  // namespace
