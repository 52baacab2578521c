// The hidden button "了解" (control 1003) of a real on-screen window: nothing
// shows it, but a click on it ends the closing pause at once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "ui/DlgMsg.h"
#include "ui_gtk/XvfbServer.h"

namespace {

// Searches depth first and returns the first button, or null. The button check comes before the
// container check because a GtkButton is itself a container.
GtkWidget* FindButton(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = FindButton(GTK_WIDGET(child->data));
  }
  // Frees only the list; the widgets still belong to their container.
  g_list_free(children);
  return found;
}

GtkWidget* ProgressWindow() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t != nullptr; t = t->next) {
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(t->data)), "tarvex-dlgmsg") == 0) found = GTK_WIDGET(t->data);
  }
  g_list_free(toplevels);
  return found;
}

TEST(AcknowledgeButton, IsHiddenAndAClickEndsThePauseAtOnce) {
  CXvfbServer server;
  std::string error;
  if (!server.Start(error)) GTEST_SKIP() << error;
  // The environment must be ready before Create(), because the toolkit reads DISPLAY when it
  // starts. TARVEX_WINDOW is removed so that an inherited "none" cannot keep the window off the
  // screen.
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("TARVEX_WINDOW");

  CDlgMsg dialog;
  ASSERT_TRUE(dialog.Create());
  GtkWidget* window = ProgressWindow();
  ASSERT_NE(window, nullptr) << "the window module was not used";
  EXPECT_TRUE(gtk_widget_get_mapped(window));
  GtkWidget* button = FindButton(window);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(button));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), reinterpret_cast<const char*>(u8"了解"));

  EXPECT_EQ(dialog.m_bAcknowledged, 0);
  // Emits the click signal directly, so it works on a hidden button that no pointer could reach.
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ(dialog.m_bAcknowledged, 1);

  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(dialog.CloseAfterPause(0), 1);
  // The unsigned subtraction stays right even if the tick counter wraps between the two readings.
  EXPECT_LT(Platform::GetTickCount32() - start, 1000u) << "the 6000 ms pause was not cut short";
  EXPECT_EQ(ProgressWindow(), nullptr);
}

}  // namespace
