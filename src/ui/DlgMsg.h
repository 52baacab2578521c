// The progress window: a coloured title, a list of time-stamped status lines
// and a version label. One object lives as long as the library; its window
// exists from Create to the end of CloseAfterPause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/ColorLabel.h"
#include "ui/StatusList.h"
#include "platform/WindowBackend.h"

// A plain static control: the version label.
struct CStaticText {
  std::string m_strText;
};

// The push button "了解" (control 1003); it stays hidden.
struct CButtonControl {
  std::string m_strText;
  bool m_bVisible = false;
};

class CDlgMsg final : public IWindowEvents {
 public:
  CDlgMsg();
  ~CDlgMsg() override;
  CDlgMsg(const CDlgMsg&) = delete;
  CDlgMsg& operator=(const CDlgMsg&) = delete;

  // Makes and shows the window (template 1000, no parent). True on success.
  bool Create();
  // Destroys the window; 1 when one was open, else 0.
  int32_t DestroyWindow();
  bool IsWindowOpen() const { return m_pBackend != nullptr; }

  void SetTitleText(std::string_view text);
  void SetTitleColor(COLORREF color);
  void SetTitleTextColor(COLORREF color);
  void RepaintTitle();
  // Keeps a window drawn on screen up for 3000 ms after success, 6000 ms
  // after failure (or until acknowledged or cut short), serving the
  // thread's messages meanwhile, then destroys it; a window that draws
  // nothing is destroyed at once. 1 when a window was open.
  int32_t CloseAfterPause(int32_t bSucceeded);
  // Ends the pause under way, for a handler it serves (a host's cancel);
  // nothing when no pause is under way.
  void CutPauseShort() {
    if (m_bInPause) m_bPauseCut = true;
  }
  bool IsDrawnOnScreen() const { return m_pBackend != nullptr && m_pBackend->IsDrawnOnScreen(); }

  // Command handlers: Enter and Esc do nothing; button 1003 acknowledges.
  void OnOK() {}
  void OnCancel() {}
  void OnAcknowledge() override { m_bAcknowledged = 1; }

  // Tests install a backend of their own; null goes back to the normal
  // choice at the next Create.
  void SetBackendFactoryForTesting(std::unique_ptr<IWindowBackend> (*factory)());
  // The backend currently open, if any.
  IWindowBackend* Backend() const { return m_pBackend.get(); }
  // Shows a modal message box (on screen when a display is available).
  static void MessageBox(const char* pszText);

  CStatusList m_lstStatus;
  CColorLabel m_stcTitle;
  CButtonControl m_btnOk;
  int32_t m_bAcknowledged;
  CStaticText m_stcVersion;

 private:
  std::unique_ptr<IWindowBackend> m_pBackend;
  std::unique_ptr<IWindowBackend> (*m_pfnFactory)() = nullptr;
  bool m_bInPause = false;
  bool m_bPauseCut = false;
};

// Texts of template 1000 and of the window's start-up.
inline constexpr const char* kTitleTemplateText = "タイトル";
inline constexpr const char* kVersionTemplateText = "Version";
inline constexpr const char* kButtonTemplateText = "了解";
inline constexpr const char* kVersionText = "Ver 1.10";
inline constexpr uint32_t kPauseAfterSuccessMs = 3000;
inline constexpr uint32_t kPauseAfterFailureMs = 6000;
// The step in which the pause sleeps under a test's clock.
inline constexpr uint32_t kPauseStepMs = 100;
