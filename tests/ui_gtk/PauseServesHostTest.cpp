// The closing pause of a real on-screen window serves the thread's GLib
// loop: a host's own GTK timer keeps ticking through the 3 s and the 6 s,
// and the window itself stays mapped until the pause is over.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "ui/DlgMsg.h"
#include "ui_gtk/XvfbServer.h"

namespace {

struct CTicks {
  int nTicks = 0;
  bool bWindowMapped = true;  // the progress window, on every tick
};

bool ProgressWindowMapped() {
  bool mapped = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t != nullptr; t = t->next) {
    GtkWidget* widget = GTK_WIDGET(t->data);
    if (g_strcmp0(gtk_widget_get_name(widget), "tarvex-dlgmsg") == 0) mapped = gtk_widget_get_mapped(widget);
  }
  g_list_free(toplevels);
  return mapped;
}

gboolean Tick(gpointer data) {
  auto* ticks = static_cast<CTicks*>(data);
  ++ticks->nTicks;
  ticks->bWindowMapped = ticks->bWindowMapped && ProgressWindowMapped();
  return G_SOURCE_CONTINUE;
}

TEST(PauseServesHost, TheHostsTimerTicksThroughEachPause) {
  CXvfbServer server;
  std::string error;
  if (!server.Start(error)) GTEST_SKIP() << error;
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("TARVEX_WINDOW");

  struct Case {
    int32_t bSucceeded;
    uint32_t pauseMs;
  };
  for (const Case c : {Case{1, kPauseAfterSuccessMs}, Case{0, kPauseAfterFailureMs}}) {
    SCOPED_TRACE(c.pauseMs);
    CDlgMsg dialog;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(dialog.IsDrawnOnScreen()) << "the window module was not used";
    CTicks ticks;
    const guint timer = g_timeout_add(50, &Tick, &ticks);
    const uint32_t start = Platform::GetTickCount32();
    EXPECT_EQ(dialog.CloseAfterPause(c.bSucceeded), 1);
    const uint32_t elapsed = Platform::GetTickCount32() - start;
    g_source_remove(timer);
    EXPECT_GE(elapsed, c.pauseMs - 50);
    // One tick every 50 ms of the pause, give or take a busy machine.
    EXPECT_GE(ticks.nTicks, static_cast<int>(c.pauseMs / 50 * 2 / 3));
    EXPECT_TRUE(ticks.bWindowMapped);
    EXPECT_FALSE(ProgressWindowMapped());
  }
}

}  // namespace
