// What the progress window needs from whatever draws it: the interface that
// each system's window (the Win32 dialog, the GTK module) implements. The
// window's state lives in CDlgMsg and its controls; a backend only shows it.
// All texts are CP932 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// 0x00BBGGRR. Declared as the very type the Win32 headers give COLORREF (a
// DWORD, unsigned long there), so that a Win32 backend can include this
// header after <windows.h>: a second alias of the same type is allowed.
#ifdef _WIN32
using COLORREF = unsigned long;
#else
using COLORREF = uint32_t;
#endif

// Control identifiers of dialog template 1000.
enum : int32_t {
  IDD_DLGMSG = 1000,
  IDC_TITLE = 1000,
  IDC_STATUS_LIST = 1001,
  IDC_BUTTON_OK = 1003,
  IDC_VERSION = 1004,
};

struct TitleAppearance {
  const char* pszText = "";  // CP932
  size_t nTextLength = 0;
  COLORREF crText = 0;
  COLORREF crBack = 0;
  uint32_t nFormat = 0;      // text drawing flags (0x25: centred, one line)
  const char* pszFontFace = "";  // CP932
  int32_t nFontHeight = 0;   // cell height in pixels
  int32_t nFontWeight = 400;
};

class IWindowEvents {
 public:
  virtual ~IWindowEvents() = default;
  // Button 1003 was clicked.
  virtual void OnAcknowledge() = 0;
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  // Makes and shows the window from template 1000 with the given texts.
  virtual bool Create(IWindowEvents* events, const TitleAppearance& title, const char* pszVersion) = 0;
  // Destroys the window; true when one was open.
  virtual bool Destroy() = 0;
  // The title label changed; repaint it when the event loop next runs.
  virtual void InvalidateTitle(const TitleAppearance& title) = 0;
  // Paint the title label now, without waiting for the event loop.
  virtual void RepaintTitleNow(const TitleAppearance& title) = 0;
  virtual void SetVersionText(const char* pszText) = 0;
  virtual void AppendLine(const char* pszLine, size_t nLength) = 0;
  virtual void DeleteLine(int32_t nIndex) = 0;
  virtual void SelectLine(int32_t nIndex) = 0;
  // Paint the status list now, without waiting for the event loop.
  virtual void RepaintListNow() = 0;
  // A modal message box with one OK button.
  virtual void ShowMessageBox(const char* pszText) = 0;
  // True while the window is actually on a screen. The closing pause exists
  // so that someone can read the result; with nothing drawn it is skipped.
  virtual bool IsDrawnOnScreen() const = 0;
};
