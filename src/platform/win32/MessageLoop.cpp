// Win32 message loop: PeekMessage dispatching, MsgWaitForMultipleObjectsEx waits, WM_QUIT left for the host.
#include "platform/MessageLoop.h"

#include "platform/win32/SocketApi.h"

namespace Platform {
namespace {

// A quit message is waiting in the queue for the host's own loop.
thread_local bool t_bQuitPending = false;

}  // namespace

bool DispatchPendingMessages() {
  t_bQuitPending = false;
  bool any = false;
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The host's own loop ends on it: it is put back for that loop
      // (dispatching it would lose it), and comes out last again, after
      // every other message.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      t_bQuitPending = true;
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    any = true;
  }
  return any;
}

void WaitForMessages(uint32_t maxMs) {
  if (maxMs == 0) return;
  if (t_bQuitPending) {
    // The queue never looks empty while the quit waits in it, so the wait
    // cannot sleep on the queue: it sleeps in short steps instead.
    ::Sleep(maxMs < 10 ? maxMs : 10);
    DispatchPendingMessages();
    return;
  }
  // MWMO_INPUTAVAILABLE: messages already in the queue (seen but not taken
  // by an earlier peek) end the wait as well, not only newly arrived ones.
  const DWORD woken = ::MsgWaitForMultipleObjectsEx(0, nullptr, maxMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (woken == WAIT_OBJECT_0) DispatchPendingMessages();
}

}  // namespace Platform
