/*
 * Reads the root window of an X display into a pixel array, finds a process's windows there, and
 * sends them input. The image functions work on a finished copy, so they need no connection and do
 * not see later repaints. The two waits poll the window search until its answer changes or the
 * time is up, and the id it returns is what the key and close calls take. All X calls share the
 * one connection opened in the constructor; without it, captures and window lists come back empty
 * and input calls do nothing.
 */
#include "ui_gtk/XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <thread>

// Clips the area to the image first, because At does no bounds check; parts outside the screen add
// nothing to the count.
int CScreenImage::Count(const ScreenRect& area, const std::function<bool(uint32_t)>& test) const {
  int count = 0;
  for (int y = std::max(area.y, 0); y < std::min(area.Bottom(), m_nHeight); ++y) {
    for (int x = std::max(area.x, 0); x < std::min(area.Right(), m_nWidth); ++x) {
      if (test(At(x, y))) ++count;
    }
  }
  return count;
}

int CScreenImage::CountColor(const ScreenRect& area, uint32_t rgb) const {
  return Count(area, [rgb](uint32_t p) { return p == rgb; });
}

ScreenRect CScreenImage::BoundingBox(const ScreenRect& area, const std::function<bool(uint32_t)>& test) const {
  // Starts inside out so that the first hit sets all four edges. For x 10 and width 5, left starts
  // at 15 and right at 9; a single hit at 12 gives left 12, right 12 and width 1. With no hit,
  // right stays below left and the result is empty.
  int left = area.Right(), top = area.Bottom(), right = area.x - 1, bottom = area.y - 1;
  for (int y = std::max(area.y, 0); y < std::min(area.Bottom(), m_nHeight); ++y) {
    for (int x = std::max(area.x, 0); x < std::min(area.Right(), m_nWidth); ++x) {
      if (!test(At(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < left) return {};
  return ScreenRect{left, top, right - left + 1, bottom - top + 1};
}

bool IsWhite(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) >= 0xF0 && ((rgb >> 8) & 0xFF) >= 0xF0 && (rgb & 0xFF) >= 0xF0;
}

// Saturated colours fail on a single channel: 0x3399FF has blue 0xFF, so a highlighted row does
// not count as dark text.
bool IsDarkText(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80;
}

CXScreen::CXScreen(const std::string& display) { m_pDisplay = XOpenDisplay(display.c_str()); }

CXScreen::~CXScreen() {
  if (m_pDisplay != nullptr) XCloseDisplay(m_pDisplay);
}

CScreenImage CXScreen::Capture() {
  if (m_pDisplay == nullptr) return {};
  const Window root = DefaultRootWindow(m_pDisplay);
  XWindowAttributes attributes{};
  XGetWindowAttributes(m_pDisplay, root, &attributes);
  // An image of the root includes the visible parts of the windows on it.
  XImage* image = XGetImage(m_pDisplay, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  CScreenImage shot(attributes.width, attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // The 24-bit TrueColor visual of the test server: 0xRRGGBB.
      shot.Set(x, y, static_cast<uint32_t>(pixel & 0xFFFFFF));
    }
  }
  XDestroyImage(image);
  return shot;
}

std::vector<MappedWindow> CXScreen::WindowsOf(pid_t pid) {
  std::vector<MappedWindow> found;
  if (m_pDisplay == nullptr) return found;
  const Atom pidAtom = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
  const Window root = DefaultRootWindow(m_pDisplay);
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  XSync(m_pDisplay, False);
  // Lists direct children of the root only, bottom of the stack first, so their x and y are
  // already screen coordinates.
  if (XQueryTree(m_pDisplay, root, &rootReturn, &parent, &children, &count) == 0) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_pDisplay, children[i], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_pDisplay, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success) {
      continue;
    }
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the unsigned
    // long read.
    const bool ours = data != nullptr && items == 1 && format == 32 && *reinterpret_cast<unsigned long*>(data) ==
                                                                          static_cast<unsigned long>(pid);
    if (data != nullptr) XFree(data);
    if (!ours) continue;
    found.push_back({children[i], ScreenRect{attributes.x, attributes.y, attributes.width, attributes.height}});
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool CXScreen::WaitForWindowOf(pid_t pid, int timeoutMs, MappedWindow& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Looks at least once, even with a timeout of 0; on failure the caller's window is left
  // unchanged.
  do {
    const std::vector<MappedWindow> windows = WindowsOf(pid);
    if (!windows.empty()) {
      window = windows.front();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool CXScreen::WaitForNoWindowOf(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!WindowsOf(pid).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void CXScreen::PressKey(XWindowId window, unsigned long keysym) {
  if (m_pDisplay == nullptr) return;
  // Faked keys go to whichever window has the focus, so it must be set before the key events.
  XSetInputFocus(m_pDisplay, window, RevertToPointerRoot, CurrentTime);
  const KeyCode code = XKeysymToKeycode(m_pDisplay, keysym);
  XTestFakeKeyEvent(m_pDisplay, code, True, CurrentTime);
  // Without the release the server would keep the key held down.
  XTestFakeKeyEvent(m_pDisplay, code, False, CurrentTime);
  XSync(m_pDisplay, False);
}

void CXScreen::RequestClose(XWindowId window) {
  if (m_pDisplay == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window, which decides
  // itself whether to close.
  XSendEvent(m_pDisplay, window, False, NoEventMask, &event);
  XSync(m_pDisplay, False);
}
