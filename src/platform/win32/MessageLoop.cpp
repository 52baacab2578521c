// Win32 message loop: PeekMessage dispatching, MsgWaitForMultipleObjectsEx waits (on a socket too), WM_QUIT left for the host.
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

namespace {

// Whether the socket is ready now, without waiting. A connect that failed
// shows only in the exception set; it ends a wait for writing as well.
bool SocketReady(SOCKET s, SocketReadiness eReadiness) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  const bool bWritable = eReadiness == SocketReadiness::kWritable;
  if (bWritable) FD_SET(s, &failed);
  timeval now{0, 0};
  const int n = ::select(0, bWritable ? nullptr : &ready, bWritable ? &ready : nullptr, &failed, &now);
  return n != 0;  // an error too: the call on the socket tells what is wrong
}

// How long a wait sleeps before it looks at the socket again: the event
// that Winsock sets records only a change, and one that happened before
// the wait began may not set it.
constexpr uint32_t kSocketLookMs = 100;

}  // namespace

bool WaitForSocketOrMessages(std::intptr_t handle, SocketReadiness eReadiness, uint32_t maxMs) {
  const SOCKET s = AsSocket(handle);
  if (SocketReady(s, eReadiness)) return true;
  if (maxMs == 0) return false;
  const DWORD start = ::GetTickCount();
  const bool bWritable = eReadiness == SocketReadiness::kWritable;
  HANDLE event = ::WSACreateEvent();
  if (event == WSA_INVALID_EVENT) {
    WaitForMessages(maxMs < kSocketLookMs ? maxMs : kSocketLookMs);
    return SocketReady(s, eReadiness);
  }
  // The socket's events set the event object; the thread's messages end the
  // wait as well and are dispatched.
  ::WSAEventSelect(s, event, bWritable ? (FD_WRITE | FD_CONNECT | FD_CLOSE) : (FD_READ | FD_CLOSE));
  bool bReady = false;
  for (;;) {
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= maxMs) break;
    const DWORD left = maxMs - elapsed;
    const DWORD step = left < kSocketLookMs ? left : kSocketLookMs;
    if (t_bQuitPending) {
      // The queue never looks empty while the quit waits in it: the wait
      // sleeps on the socket alone, in short steps.
      ::WaitForSingleObject(event, step < 10 ? step : 10);
      DispatchPendingMessages();
      bReady = SocketReady(s, eReadiness);
      break;
    }
    const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &event, step, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0 + 1) {
      // Messages: served, and the wait ends so that the caller looks at its
      // own conditions (a cancel) again.
      DispatchPendingMessages();
      bReady = SocketReady(s, eReadiness);
      break;
    }
    if (woken == WAIT_OBJECT_0) {
      // The event is reset by reading what it recorded; left set, it would
      // end every later turn at once, before the messages.
      WSANETWORKEVENTS recorded{};
      ::WSAEnumNetworkEvents(s, event, &recorded);
    }
    if (SocketReady(s, eReadiness)) {
      bReady = true;
      break;
    }
  }
  // Back to a plain non-blocking socket (the association would otherwise
  // outlive the wait).
  ::WSAEventSelect(s, nullptr, 0);
  ::WSACloseEvent(event);
  return bReady;
}

}  // namespace Platform
