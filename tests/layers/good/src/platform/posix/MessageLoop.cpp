// The loop on GLib.
#include "platform/MessageLoop.h"

#include <glib.h>
