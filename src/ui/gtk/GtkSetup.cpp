// EnsureGtkReady: GTK used as the host left it, or started here without touching the locale.
#include "ui/gtk/GtkSetup.h"

#include <gtk/gtk.h>

namespace TarvexGtk {

bool EnsureGtkReady() {
  static bool s_bFailed = false;
  // An open default display means GTK is up, whoever started it.
  if (gdk_display_get_default() != nullptr) return true;
  if (s_bFailed) return false;
  // The host's locale is the host's business: a library must not change it
  // behind its back, which gtk_init would otherwise do.
  gtk_disable_setlocale();
  // The library paints the window itself while it blocks the thread. On X11
  // (and on XWayland) such a picture reaches the screen at once; a Wayland
  // surface shows it only once the event loop runs again. So X11 comes
  // first where both are there; GDK_BACKEND still decides when it is set.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr) || gdk_display_get_default() == nullptr) {
    s_bFailed = true;
    return false;
  }
  return true;
}

}  // namespace TarvexGtk
