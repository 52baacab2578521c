// The on-screen window.
#include <gtk/gtk.h>

#include "ui/DlgMsg.h"
