// PaintStatic and PaintDialogFrame: cairo fills and edges of the 3-D look, the label text laid out by Pango.
#include "ui/gtk/StaticPainter.h"

#include <pango/pangocairo.h>

namespace TarvexGtk {

namespace {

// Text drawing flags as the title label uses them.
constexpr uint32_t kDrawCenter = 0x01;
constexpr uint32_t kDrawRight = 0x02;
constexpr uint32_t kDrawVCenter = 0x04;
constexpr uint32_t kDrawBottom = 0x08;
constexpr uint32_t kDrawWordBreak = 0x10;
// The default nFormat 0x25 is 0x20 + 0x04 + 0x01: a single line, centred both ways.
constexpr uint32_t kDrawSingleLine = 0x20;

void SetColor(cairo_t* cr, COLORREF color) {
  const Rgb rgb = RgbFromColorRef(color);
  cairo_set_source_rgb(cr, rgb.r, rgb.g, rgb.b);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, COLORREF color) {
  // A negative width would make cairo fill to the left of x, so the inner rings of a control only
  // a pixel or two across must draw nothing here.
  if (w <= 0 || h <= 0) return;
  SetColor(cr, color);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// One pixel wide ring: top and left in one colour, bottom and right in the
// other, the rectangle (x, y, w, h) being its outside.
void Ring(cairo_t* cr, int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight) {
  FillRect(cr, x, y, w, 1, topLeft);
  FillRect(cr, x, y, 1, h, topLeft);
  // Drawn after the top and left, so the top right and bottom left corner pixels take the
  // bottomRight colour.
  FillRect(cr, x, y + h - 1, w, 1, bottomRight);
  FillRect(cr, x + w - 1, y, 1, h, bottomRight);
}

}  // namespace

// Counts one side only and must agree with the inset PaintStatic builds up: a sunken edge with
// border gives 2 + 1 = 3, so a control 100 wide keeps a client width of 94.
int NonClientWidth(const StaticLook& look) {
  const int edge = look.edge == EdgeStyle::kSunkenClientEdge ? 2 : 1;
  return edge + (look.bBorder ? 1 : 0);
}

void PaintStatic(cairo_t* cr, PangoLayout* layout, int nWidth, int nHeight, const StaticLook& look) {
  cairo_save(cr);
  int inset = 0;
  if (look.edge == EdgeStyle::kSunkenClientEdge) {
    Ring(cr, 0, 0, nWidth, nHeight, kShadowColor, kLightColor);
    Ring(cr, 1, 1, nWidth - 2, nHeight - 2, kDarkShadowColor, kLight3dColor);
    inset = 2;
  } else {
    Ring(cr, 0, 0, nWidth, nHeight, kShadowColor, kLightColor);
    inset = 1;
  }
  if (look.bBorder) {
    Ring(cr, inset, inset, nWidth - 2 * inset, nHeight - 2 * inset, kFrameColor, kFrameColor);
    ++inset;
  }

  // The client rectangle: filled with the background, then the text.
  const int cx = inset;
  const int cy = inset;
  const int cw = nWidth - 2 * inset;
  const int ch = nHeight - 2 * inset;
  if (cw <= 0 || ch <= 0) {
    cairo_restore(cr);
    return;
  }
  cairo_rectangle(cr, cx, cy, cw, ch);
  // Set only after the rings are drawn, since it would cut them off; the final cairo_restore lifts
  // it again.
  cairo_clip(cr);
  FillRect(cr, cx, cy, cw, ch, look.crBack);

  if (layout != nullptr && look.pTextUtf8 != nullptr && !look.pTextUtf8->empty()) {
    if (look.pFont != nullptr) pango_layout_set_font_description(layout, look.pFont);
    pango_layout_set_text(layout, look.pTextUtf8->c_str(), static_cast<int>(look.pTextUtf8->size()));
    const bool singleLine = (look.nFormat & kDrawSingleLine) != 0;
    // The layout keeps its settings between calls, so paragraph mode and width are set on both
    // paths.
    pango_layout_set_single_paragraph_mode(layout, singleLine);
    if (!singleLine && (look.nFormat & kDrawWordBreak) != 0) {
      // Pango measures in units of 1/PANGO_SCALE pixel. WORD_CHAR breaks inside a word only when
      // the word alone is wider than the line.
      pango_layout_set_width(layout, cw * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
      pango_layout_set_width(layout, -1);
    }
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);

    double x = cx;
    if (look.nFormat & kDrawCenter) {
      // Text wider than the client rectangle starts left of it and loses both ends to the clip.
      x = cx + (cw - logical.width) / 2.0;
    } else if (look.nFormat & kDrawRight) {
      x = cx + cw - logical.width;
    }
    double y = cy;
    // Vertical placement counts only for a single line; other text stays at the top.
    if (singleLine && (look.nFormat & kDrawVCenter)) {
      y = cy + (ch - logical.height) / 2.0;
    } else if (singleLine && (look.nFormat & kDrawBottom)) {
      y = cy + ch - logical.height;
    }
    // Whole pixels keep the glyphs sharp.
    SetColor(cr, look.crText);
    // With cx 2, cw 100 and a text 41 wide, x is 31.5 and becomes 31. Subtracting the logical
    // origin puts the rectangle's corner, not the layout's, on that pixel.
    cairo_move_to(cr, static_cast<int>(x) - logical.x, static_cast<int>(y) - logical.y);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
}

void PaintDialogFrame(cairo_t* cr, int nWidth, int nHeight, int nFrame) {
  cairo_save(cr);
  // The face covers everything, so the rings must follow it. An nFrame of 0 leaves the plain face,
  // and values above 2 add no further ring.
  FillRect(cr, 0, 0, nWidth, nHeight, kFaceColor);
  if (nFrame >= 1) Ring(cr, 0, 0, nWidth, nHeight, kLight3dColor, kDarkShadowColor);
  if (nFrame >= 2) Ring(cr, 1, 1, nWidth - 2, nHeight - 2, kLightColor, kShadowColor);
  cairo_restore(cr);
}

}  // namespace TarvexGtk
