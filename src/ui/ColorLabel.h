// The title label: a static control that paints its own text with its own
// font, text colour and background colour.
#pragma once

#include <string>
#include <string_view>

#include "platform/WindowBackend.h"

struct CLabelFont {
  bool bCreated = false;
  std::string strFaceName;  // CP932
  int32_t nHeight = 0;
  int32_t nWidth = 0;
  int32_t nWeight = 0;
  int32_t nCharSet = 0;
};

class CColorLabel {
 public:
  CColorLabel();

  // The control was bound to a window (or unbound: null).
  void Attach(IWindowBackend* backend, std::string_view templateText);
  void Detach();
  bool IsBound() const { return m_pBackend != nullptr; }

  void SetWindowText(std::string_view text);
  const std::string& GetWindowText() const { return m_strText; }
  size_t GetWindowTextLength() const { return m_strText.size(); }

  // Marks the label for repainting when a window exists.
  void Invalidate();
  // Paints it now.
  void UpdateWindow();
  TitleAppearance Appearance() const;

  CLabelFont m_font;
  COLORREF m_crText;
  COLORREF m_crBack;
  std::string m_strText;
  uint32_t m_nFormat;

 private:
  IWindowBackend* m_pBackend = nullptr;
};

// The button face colour of the three-dimensional look.
inline constexpr COLORREF kButtonFaceColor = 0x00F0F0F0;
