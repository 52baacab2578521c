// GTK ShowModalMessageBox: a modal dialog with no icon, one OK button and the library's name as caption.
#include "ui/gtk/MessageBox.h"

#include <gtk/gtk.h>

namespace TarvexGtk {

void ShowModalMessageBox(const std::string& textUtf8) {
  // No icon and the library's name as the caption, like a plain message box
  // of an application with no name of its own.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                          "%s", textUtf8.c_str());
  gtk_widget_set_name(box, "tarvex-message-box");
  gtk_window_set_title(GTK_WINDOW(box), "Tarvex");
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_dialog_run(GTK_DIALOG(box));
  GdkDisplay* display = gtk_widget_get_display(box);
  gtk_widget_destroy(box);
  gdk_display_flush(display);
}

}  // namespace TarvexGtk
