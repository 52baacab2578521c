// The GLib main context that carries the calling thread's messages.
#pragma once

typedef struct _GMainContext GMainContext;

namespace Platform {

// The thread-default GLib main context, or one of the thread's own when that
// one is run by another thread. The GLib toolkits (GTK, and Qt, whose Linux
// event dispatcher is GLib's) serve the host's windows from the same context.
GMainContext* MessageContext();

}  // namespace Platform
