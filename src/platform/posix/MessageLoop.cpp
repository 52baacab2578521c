// POSIX message loop: the thread's GLib main context (one of its own if another thread holds it), dispatched.
#include "platform/MessageLoop.h"

#include <glib.h>

#include "platform/posix/MessageContext.h"

namespace Platform {

GMainContext* MessageContext() {
  GMainContext* context = g_main_context_get_thread_default();
  if (context == nullptr) context = g_main_context_default();
  if (g_main_context_acquire(context)) {
    g_main_context_release(context);
    return context;
  }
  // Another thread runs that context: this thread gets one of its own, so
  // its sockets are still served on this thread.
  static thread_local GMainContext* own = nullptr;
  if (own == nullptr) {
    own = g_main_context_new();
    g_main_context_push_thread_default(own);
  }
  return own;
}

bool DispatchPendingMessages() {
  GMainContext* context = MessageContext();
  bool any = false;
  while (g_main_context_iteration(context, FALSE)) any = true;
  return any;
}

void WaitForMessages(uint32_t maxMs) {
  if (maxMs == 0) return;
  GMainContext* context = MessageContext();
  // The slice is a source of its own: the iteration returns when it fires
  // or when anything else becomes ready, whichever comes first.
  GSource* slice = g_timeout_source_new(maxMs);
  g_source_set_callback(slice, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
  g_source_attach(slice, context);
  g_main_context_iteration(context, TRUE);
  g_source_destroy(slice);
  g_source_unref(slice);
}

}  // namespace Platform
