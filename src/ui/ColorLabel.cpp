// CColorLabel: the title's text, colours and font handed to the backend as a TitleAppearance to paint.
#include "ui/ColorLabel.h"

CColorLabel::CColorLabel() : m_crText(0x000000), m_crBack(kButtonFaceColor), m_nFormat(0x25) {
  // The system font with another face, 24 units high, proportional widths,
  // normal weight, the default character set.
  m_font = CLabelFont{};
  m_font.bCreated = true;
  m_font.strFaceName = "ＭＳ Ｐゴシック";
  m_font.nHeight = 24;
  m_font.nWidth = 0;
  m_font.nWeight = 400;
  m_font.nCharSet = 1;
}

void CColorLabel::Attach(IWindowBackend* backend, std::string_view templateText) {
  m_pBackend = backend;
  // Stored without a repaint request, unlike in SetWindowText.
  m_strText.assign(templateText);
}

void CColorLabel::Detach() { m_pBackend = nullptr; }

void CColorLabel::SetWindowText(std::string_view text) {
  m_strText.assign(text);
  Invalidate();
}

void CColorLabel::Invalidate() {
  if (m_pBackend != nullptr) m_pBackend->InvalidateTitle(Appearance());
}

void CColorLabel::UpdateWindow() {
  if (m_pBackend != nullptr) m_pBackend->RepaintTitleNow(Appearance());
}

TitleAppearance CColorLabel::Appearance() const {
  TitleAppearance a;
  // This c_str() pointer goes stale at the next change of m_strText, so a snapshot must not be
  // kept across SetWindowText or Attach.
  a.pszText = m_strText.c_str();
  a.nTextLength = m_strText.size();
  a.crText = m_crText;
  a.crBack = m_crBack;
  a.nFormat = m_nFormat;
  a.pszFontFace = m_font.bCreated ? m_font.strFaceName.c_str() : "";
  a.nFontHeight = m_font.bCreated ? m_font.nHeight : 0;
  a.nFontWeight = m_font.bCreated ? m_font.nWeight : 400;
  return a;
}
