// Looking at and poking an X screen from the test's side: screenshots, the
// windows a process has mapped, keys and close requests sent to them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
};

// A screenshot: 0xRRGGBB per pixel.
class CScreenImage {
 public:
  CScreenImage() = default;
  CScreenImage(int width, int height) : m_nWidth(width), m_nHeight(height), m_pixels(size_t(width) * height) {}
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  uint32_t At(int x, int y) const { return m_pixels[size_t(y) * m_nWidth + x]; }
  void Set(int x, int y, uint32_t rgb) { m_pixels[size_t(y) * m_nWidth + x] = rgb; }

  int Count(const ScreenRect& area, const std::function<bool(uint32_t)>& test) const;
  int CountColor(const ScreenRect& area, uint32_t rgb) const;
  // The smallest rectangle holding every pixel of the area that passes.
  ScreenRect BoundingBox(const ScreenRect& area, const std::function<bool(uint32_t)>& test) const;

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<uint32_t> m_pixels;
};

bool IsWhite(uint32_t rgb);       // all channels 0xF0 or more
bool IsDarkText(uint32_t rgb);    // all channels below 0x80

using XWindowId = unsigned long;

struct MappedWindow {
  XWindowId id = 0;
  ScreenRect rect;
};

class CXScreen {
 public:
  explicit CXScreen(const std::string& display);
  ~CXScreen();
  CXScreen(const CXScreen&) = delete;
  CXScreen& operator=(const CXScreen&) = delete;
  bool Connected() const { return m_pDisplay != nullptr; }

  CScreenImage Capture();
  // The top-level windows that process pid has on screen (mapped), by the
  // process id every GTK window carries.
  std::vector<MappedWindow> WindowsOf(pid_t pid);
  // Waits up to timeoutMs for pid's first mapped window.
  bool WaitForWindowOf(pid_t pid, int timeoutMs, MappedWindow& window);
  // True once the process has no window mapped (an unmap reaches the
  // server a moment after the call that asked for it returns).
  bool WaitForNoWindowOf(pid_t pid, int timeoutMs);
  // Gives the window the keyboard and types the key (an X keysym).
  void PressKey(XWindowId window, unsigned long keysym);
  // What a window manager sends when the user closes a window.
  void RequestClose(XWindowId window);

 private:
  struct _XDisplay* m_pDisplay = nullptr;
};
