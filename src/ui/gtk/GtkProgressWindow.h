// The progress window on screen: the window backend built with GTK 3.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/WindowBackend.h"

namespace TarvexGtk {

class CGtkProgressWindow final : public IWindowBackend {
 public:
  CGtkProgressWindow();
  ~CGtkProgressWindow() override;
  CGtkProgressWindow(const CGtkProgressWindow&) = delete;
  CGtkProgressWindow& operator=(const CGtkProgressWindow&) = delete;

  bool Create(IWindowEvents* events, const TitleAppearance& title, const char* pszVersion) override;
  bool Destroy() override;
  void InvalidateTitle(const TitleAppearance& title) override;
  void RepaintTitleNow(const TitleAppearance& title) override;
  void SetVersionText(const char* pszText) override;
  void AppendLine(const char* pszLine, size_t nLength) override;
  void DeleteLine(int32_t nIndex) override;
  void SelectLine(int32_t nIndex) override;
  void RepaintListNow() override;
  void ShowMessageBox(const char* pszText) override;
  bool IsDrawnOnScreen() const override;

 private:
  void TakeTitle(const TitleAppearance& title);
  void UpdateTitleFont(const std::string& faceUtf8, int nHeight, int nWeight);
  // Lays the window out, scrolls the selection into view, draws the whole
  // window into its on-screen surface and flushes it to the display server,
  // all without the event loop: the library's blocking steps never run it.
  void PaintNow();
  void LayOut();
  // Brings the selected line into view after a selection or a deletion;
  // true when the view moved.
  bool ScrollSelectionIntoView();
  void WaitUntilViewable();

  static gboolean OnDrawFrame(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnDrawTitle(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnDrawVersion(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnAcknowledgeClicked(GtkButton* button, gpointer self);
  static void OnWindowDestroyed(GtkWidget* widget, gpointer self);

  IWindowEvents* m_pEvents = nullptr;
  GtkWidget* m_pWindow = nullptr;
  GtkWidget* m_pTitle = nullptr;
  GtkWidget* m_pScroller = nullptr;
  GtkWidget* m_pList = nullptr;
  GtkWidget* m_pButton = nullptr;
  GtkWidget* m_pVersion = nullptr;

  std::string m_strTitleUtf8;
  COLORREF m_crTitleText = 0;
  COLORREF m_crTitleBack = 0;
  uint32_t m_nTitleFormat = 0x25;
  std::string m_strTitleFace;  // UTF-8, as asked for
  int m_nTitleFontHeight = 0;
  int m_nTitleFontWeight = 400;
  PangoFontDescription* m_pTitleFont = nullptr;

  std::string m_strVersionUtf8;
  PangoFontDescription* m_pDialogFont = nullptr;

  bool m_bScrollToSelection = false;
};

}  // namespace TarvexGtk
