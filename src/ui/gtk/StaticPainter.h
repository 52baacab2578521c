// Painting of the window's static controls (the title and the version label)
// and of the dialog's frame, in the three-dimensional look of the template.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <string>

#include "platform/WindowBackend.h"

namespace TarvexGtk {

struct Rgb {
  double r, g, b;
};

// COLORREF is laid out 0x00BBGGRR: red in the low byte.
constexpr Rgb RgbFromColorRef(COLORREF color) {
  return Rgb{static_cast<double>(color & 0xFF) / 255.0, static_cast<double>((color >> 8) & 0xFF) / 255.0,
             static_cast<double>((color >> 16) & 0xFF) / 255.0};
}

// The system colours of the three-dimensional look.
inline constexpr COLORREF kFaceColor = 0x00F0F0F0;
inline constexpr COLORREF kLightColor = 0x00FFFFFF;
inline constexpr COLORREF kLight3dColor = 0x00E3E3E3;
inline constexpr COLORREF kShadowColor = 0x00A0A0A0;
inline constexpr COLORREF kDarkShadowColor = 0x00696969;
inline constexpr COLORREF kFrameColor = 0x00000000;

enum class EdgeStyle {
  kSunkenClientEdge,  // two pixels, sunken (extended style 0x200)
  kStaticEdge,        // one pixel, sunken (extended style 0x20000)
};

struct StaticLook {
  EdgeStyle edge = EdgeStyle::kStaticEdge;
  bool bBorder = true;  // the thin frame of the border style
  COLORREF crBack = kFaceColor;
  COLORREF crText = 0x000000;
  uint32_t nFormat = 0x25;
  const std::string* pTextUtf8 = nullptr;
  const PangoFontDescription* pFont = nullptr;  // null: the widget's own
};

// Width of the edges and border around the client rectangle of a control.
int NonClientWidth(const StaticLook& look);

// Paints the whole control into cr (its origin at the control's corner):
// the edge, the border, then the client rectangle filled with crBack and the
// text drawn into it in crText as nFormat asks (only the client rectangle is
// drawn on; text that does not fit is cut off at its edges).
void PaintStatic(cairo_t* cr, PangoLayout* layout, int nWidth, int nHeight, const StaticLook& look);

// The raised frame of a dialog with the modal-frame style, nWidth pixels
// wide all round, and the dialog face inside it.
void PaintDialogFrame(cairo_t* cr, int nWidth, int nHeight, int nFrame);

}  // namespace TarvexGtk
