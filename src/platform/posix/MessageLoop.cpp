// POSIX message loop: the thread's GLib main context (one of its own if another thread holds it), dispatched, and socket waits in it.
#include "platform/MessageLoop.h"

#include <glib.h>
#include <poll.h>

#include <cerrno>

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

namespace {

// Whether the descriptor is ready now, without waiting.
bool DescriptorReady(int fd, SocketReadiness eReadiness) {
  pollfd entry{fd, static_cast<short>(eReadiness == SocketReadiness::kWritable ? POLLOUT : POLLIN), 0};
  for (;;) {
    const int n = ::poll(&entry, 1, 0);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return true;  // the call on the socket tells what is wrong
  }
}

}  // namespace

bool WaitForSocketOrMessages(std::intptr_t handle, SocketReadiness eReadiness, uint32_t maxMs) {
  const int fd = static_cast<int>(handle);
  if (DescriptorReady(fd, eReadiness)) return true;
  if (maxMs == 0) return false;
  GMainContext* context = MessageContext();
  // The descriptor is one more source of the thread's context for this one
  // iteration, beside the slice that bounds it: whichever of them, or of
  // the host's own sources, is ready first ends the iteration.
  static GSourceFuncs funcs = {nullptr, nullptr,
                               [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_REMOVE; },
                               nullptr, nullptr, nullptr};
  GSource* watch = g_source_new(&funcs, sizeof(GSource));
  g_source_set_name(watch, "tarvex socket wait");
  const auto condition = eReadiness == SocketReadiness::kWritable ? G_IO_OUT : G_IO_IN;
  g_source_add_unix_fd(watch, fd, static_cast<GIOCondition>(condition | G_IO_ERR | G_IO_HUP));
  g_source_attach(watch, context);
  GSource* slice = g_timeout_source_new(maxMs);
  g_source_set_callback(slice, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
  g_source_attach(slice, context);
  g_main_context_iteration(context, TRUE);
  g_source_destroy(slice);
  g_source_unref(slice);
  g_source_destroy(watch);
  g_source_unref(watch);
  return DescriptorReady(fd, eReadiness);
}

}  // namespace Platform
