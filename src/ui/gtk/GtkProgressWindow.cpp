// CGtkProgressWindow: template 1000 laid out in GTK widgets at 2 pixels per dialog unit, its lines in a list.
#include "ui/gtk/GtkProgressWindow.h"

#include <cstring>

#if TARVEX_GTK_WITH_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include "ui/gtk/Cp932Text.h"
#include "ui/gtk/GothicFont.h"
#include "ui/gtk/MessageBox.h"
#include "ui/gtk/StaticPainter.h"

namespace TarvexGtk {

namespace {

// Dialog units to pixels. The template's font is a 12-point Japanese
// proportional Gothic: at 96 dots per inch a 16-pixel em whose average
// character is 8 pixels wide. The dialog base units are therefore 8 x 16
// pixels, and one dialog unit is 8/4 = 2 pixels across and 16/8 = 2 pixels
// down. The client area of 273 x 134 units is 546 x 268 pixels; the modal
// frame adds 3 pixels all round, so the window is 552 x 274 on screen.
constexpr int kPixelsPerDluX = 2;
constexpr int kPixelsPerDluY = 2;
constexpr int kFrameWidth = 3;
constexpr int kClientWidthDlu = 273;
constexpr int kClientHeightDlu = 134;
constexpr int kWindowWidth = kClientWidthDlu * kPixelsPerDluX + 2 * kFrameWidth;
constexpr int kWindowHeight = kClientHeightDlu * kPixelsPerDluY + 2 * kFrameWidth;

struct DluRect {
  int x, y, width, height;
};
// Positions and sizes of template 1000's controls, in dialog units.
constexpr DluRect kTitleRect{7, 7, 259, 25};
constexpr DluRect kListRect{7, 39, 259, 80};
constexpr DluRect kButtonRect{116, 113, 50, 14};
constexpr DluRect kVersionRect{225, 121, 41, 12};

// The template's font: "ＭＳ Ｐゴシック", 12 points.
constexpr const char* kTemplateFace = "ＭＳ Ｐゴシック";
constexpr int kTemplateFontEmPixels = 16;

// The highlight of the selected status line, in the system's colour for
// selected items; it stays while the window is inactive, as in a list box.
constexpr const char* kHighlightCss = "#3399FF";

constexpr const char* kWindowName = "tarvex-dlgmsg";

void PutControl(GtkWidget* fixed, GtkWidget* control, const DluRect& rect) {
  gtk_widget_set_size_request(control, rect.width * kPixelsPerDluX, rect.height * kPixelsPerDluY);
  gtk_fixed_put(GTK_FIXED(fixed), control, kFrameWidth + rect.x * kPixelsPerDluX,
                kFrameWidth + rect.y * kPixelsPerDluY);
}

std::string CssString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// The status list's look. The rules are scoped to the progress window by its
// name, so a host that runs GTK itself sees none of them on its own widgets.
void InstallStyle(const std::string& dialogFamily) {
  static GtkCssProvider* s_pProvider = nullptr;
  static GdkScreen* s_pScreen = nullptr;
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr || screen == s_pScreen) return;
  if (s_pProvider == nullptr) {
    const std::string id = std::string("#") + kWindowName;
    const std::string css =
        id + " scrolledwindow.frame { border: 1px solid #000000; }\n" +
        id + " list { background-color: #FFFFFF; }\n" +
        id + " list row { padding: 0px 2px; min-height: 0px; background-color: #FFFFFF;"
             " outline-width: 0px; transition: none; }\n" +
        id + " list row label { font-family: " + CssString(dialogFamily) +
             "; font-size: " + std::to_string(kTemplateFontEmPixels) + "px; font-weight: normal;"
             " color: #000000; transition: none; }\n" +
        id + " list row:selected, " + id + " list row:selected:backdrop { background-color: " +
             kHighlightCss + "; }\n" +
        id + " list row:selected label, " + id + " list row:selected:backdrop label { color: #FFFFFF; }\n";
    s_pProvider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(s_pProvider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  }
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(s_pProvider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  s_pScreen = screen;
}

// The row's top in the list's own coordinates (those of the scrolled content)
// and its height; false while it has no place yet.
bool RowExtent(GtkWidget* list, GtkListBoxRow* row, int& top, int& height) {
  int x = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(row), list, 0, 0, &x, &top)) return false;
  height = gtk_widget_get_allocated_height(GTK_WIDGET(row));
  return height > 0;
}

}  // namespace

CGtkProgressWindow::CGtkProgressWindow() = default;

CGtkProgressWindow::~CGtkProgressWindow() {
  Destroy();
  if (m_pTitleFont != nullptr) pango_font_description_free(m_pTitleFont);
  if (m_pDialogFont != nullptr) pango_font_description_free(m_pDialogFont);
}

bool CGtkProgressWindow::Create(IWindowEvents* events, const TitleAppearance& title, const char* pszVersion) {
  if (m_pWindow != nullptr) Destroy();
  m_pEvents = events;
  TakeTitle(title);
  m_strVersionUtf8 = Cp932ToUtf8(pszVersion, pszVersion != nullptr ? std::strlen(pszVersion) : 0);
  const std::string dialogFamily = ChooseGothicFamily(kTemplateFace);
  if (m_pDialogFont == nullptr) m_pDialogFont = CreateFontForEmHeight(dialogFamily, kTemplateFontEmPixels, 400);
  InstallStyle(dialogFamily);

  // A pop-up without caption or decorations, centred, of fixed size.
  m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(m_pWindow);
  gtk_widget_set_name(m_pWindow, kWindowName);
  gtk_window_set_title(window, "");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(m_pWindow, "destroy", G_CALLBACK(OnWindowDestroyed), this);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, kWindowWidth, kWindowHeight);
  g_signal_connect(fixed, "draw", G_CALLBACK(OnDrawFrame), this);
  gtk_container_add(GTK_CONTAINER(m_pWindow), fixed);

  // Control 1000: the title label.
  m_pTitle = gtk_drawing_area_new();
  g_signal_connect(m_pTitle, "draw", G_CALLBACK(OnDrawTitle), this);
  PutControl(fixed, m_pTitle, kTitleRect);

  // Control 1001: the status list, unsorted, with a vertical scroll bar
  // when the lines do not fit. Lines wider than the list are cut off.
  m_pScroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(m_pScroller);
  gtk_scrolled_window_set_policy(scroller, GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(scroller, FALSE);
  gtk_scrolled_window_set_shadow_type(scroller, GTK_SHADOW_IN);
  m_pList = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(m_pList), GTK_SELECTION_SINGLE);
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(m_pList), FALSE);
  gtk_container_add(GTK_CONTAINER(m_pScroller), m_pList);
  PutControl(fixed, m_pScroller, kListRect);

  // Control 1003: "了解", never shown; a click would end the closing pause.
  m_pButton = gtk_button_new_with_label("了解");
  gtk_widget_set_no_show_all(m_pButton, TRUE);
  g_signal_connect(m_pButton, "clicked", G_CALLBACK(OnAcknowledgeClicked), this);
  PutControl(fixed, m_pButton, kButtonRect);

  // Control 1004: the version label.
  m_pVersion = gtk_drawing_area_new();
  g_signal_connect(m_pVersion, "draw", G_CALLBACK(OnDrawVersion), this);
  PutControl(fixed, m_pVersion, kVersionRect);

  gtk_widget_show_all(m_pWindow);
  // The first control that takes the keyboard is the list.
  gtk_widget_grab_focus(m_pList);
  WaitUntilViewable();
  PaintNow();
  return true;
}

bool CGtkProgressWindow::Destroy() {
  if (m_pWindow == nullptr) return false;
  GdkDisplay* display = gtk_widget_get_display(m_pWindow);
  gtk_widget_destroy(m_pWindow);  // clears the widget pointers
  // Nothing may run the event loop after this: make the window vanish now.
  gdk_display_flush(display);
  return true;
}

void CGtkProgressWindow::InvalidateTitle(const TitleAppearance& title) {
  TakeTitle(title);
  if (m_pTitle != nullptr) gtk_widget_queue_draw(m_pTitle);
}

void CGtkProgressWindow::RepaintTitleNow(const TitleAppearance& title) {
  TakeTitle(title);
  PaintNow();
}

void CGtkProgressWindow::SetVersionText(const char* pszText) {
  m_strVersionUtf8 = Cp932ToUtf8(pszText, pszText != nullptr ? std::strlen(pszText) : 0);
  if (m_pVersion != nullptr) gtk_widget_queue_draw(m_pVersion);
}

void CGtkProgressWindow::AppendLine(const char* pszLine, size_t nLength) {
  if (m_pList == nullptr) return;
  const std::string text = Cp932ToUtf8(pszLine, nLength);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_show(label);
  gtk_list_box_insert(GTK_LIST_BOX(m_pList), label, -1);
  GtkWidget* row = gtk_widget_get_parent(label);
  if (GTK_IS_LIST_BOX_ROW(row)) gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
}

void CGtkProgressWindow::DeleteLine(int32_t nIndex) {
  if (m_pList == nullptr) return;
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(m_pList), nIndex);
  if (row == nullptr) return;
  // The selected line stays in view as the lines before it go.
  m_bScrollToSelection = true;
  gtk_widget_destroy(GTK_WIDGET(row));
}

void CGtkProgressWindow::SelectLine(int32_t nIndex) {
  if (m_pList == nullptr) return;
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(m_pList), nIndex);
  if (row == nullptr) return;
  gtk_list_box_select_row(GTK_LIST_BOX(m_pList), row);
  m_bScrollToSelection = true;
}

void CGtkProgressWindow::RepaintListNow() { PaintNow(); }

void CGtkProgressWindow::ShowMessageBox(const char* pszText) {
  ShowModalMessageBox(Cp932ToUtf8(pszText, pszText != nullptr ? std::strlen(pszText) : 0));
}

bool CGtkProgressWindow::IsDrawnOnScreen() const {
  // A window that was never made, or that was taken away from outside, shows
  // nothing; one that is not mapped (no window manager framed it) neither.
  return m_pWindow != nullptr && gtk_widget_get_mapped(m_pWindow);
}

void CGtkProgressWindow::TakeTitle(const TitleAppearance& title) {
  m_strTitleUtf8 = Cp932ToUtf8(title.pszText, title.nTextLength);
  m_crTitleText = title.crText;
  m_crTitleBack = title.crBack;
  m_nTitleFormat = title.nFormat;
  const std::string face = Cp932ToUtf8(title.pszFontFace, title.pszFontFace != nullptr ? std::strlen(title.pszFontFace) : 0);
  if (face != m_strTitleFace || title.nFontHeight != m_nTitleFontHeight || title.nFontWeight != m_nTitleFontWeight) {
    m_strTitleFace = face;
    m_nTitleFontHeight = title.nFontHeight;
    m_nTitleFontWeight = title.nFontWeight;
    if (m_pTitleFont != nullptr) pango_font_description_free(m_pTitleFont);
    m_pTitleFont = nullptr;  // made again at the next paint
  }
}

void CGtkProgressWindow::PaintNow() {
  if (m_pWindow == nullptr || !gtk_widget_get_realized(m_pWindow)) return;
  GdkWindow* surface = gtk_widget_get_window(m_pWindow);
  if (surface == nullptr || !gdk_window_is_visible(surface)) return;
  // Layout first: the styles of new and newly selected lines, then their
  // places, before the list can scroll to them and anything is drawn.
  // Scrolling can bring the scroll bar and so ask for layout once more.
  LayOut();
  for (int pass = 0; pass < 3 && ScrollSelectionIntoView(); ++pass) LayOut();
  m_bScrollToSelection = false;

  cairo_rectangle_int_t whole{0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface)};
  cairo_region_t* region = cairo_region_create_rectangle(&whole);
  GdkDrawingContext* context = gdk_window_begin_draw_frame(surface, region);
  if (context != nullptr) {
    gtk_widget_draw(m_pWindow, gdk_drawing_context_get_cairo_context(context));
    gdk_window_end_draw_frame(surface, context);
  }
  cairo_region_destroy(region);
  gdk_display_flush(gdk_window_get_display(surface));
}

void CGtkProgressWindow::LayOut() {
  // The window's frame clock restyles and lays out in its layout phase;
  // running just that phase serves this window alone, and no other handler
  // of the event loop.
  g_signal_emit_by_name(gdk_window_get_frame_clock(gtk_widget_get_window(m_pWindow)), "layout");
  // A scroll bar that comes or goes while the list is laid out asks for one
  // more round; the second one costs nothing when none was asked for.
  gtk_container_check_resize(GTK_CONTAINER(m_pWindow));
  gtk_container_check_resize(GTK_CONTAINER(m_pWindow));
}

bool CGtkProgressWindow::ScrollSelectionIntoView() {
  if (m_pList == nullptr || !m_bScrollToSelection) return false;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(m_pScroller));
  GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(m_pList));
  int top = 0;
  int height = 0;
  if (row == nullptr || !RowExtent(m_pList, row, top, height)) return false;
  // As little movement as shows the whole line.
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  double wanted = value;
  if (top < value) {
    wanted = top;
  } else if (top + height > value + page) {
    wanted = top + height - page;
  }
  if (wanted == value) return false;
  gtk_adjustment_set_value(adjustment, wanted);
  return true;
}

void CGtkProgressWindow::WaitUntilViewable() {
#if TARVEX_GTK_WITH_X11
  // Under a window manager the window is mapped only once the manager has
  // framed it; what is drawn before that is lost, and the library may block
  // for a long time before the event loop runs again. Wait a little for it,
  // asking the server directly so that no event handler runs meanwhile.
  GdkWindow* surface = gtk_widget_get_window(m_pWindow);
  GdkDisplay* display = gdk_window_get_display(surface);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const Window xid = gdk_x11_window_get_xid(surface);
  for (int attempt = 0; attempt < 50; ++attempt) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(xdisplay, xid, &attributes) == 0) return;
    if (attributes.map_state == IsViewable) return;
    g_usleep(10 * 1000);
  }
#endif
}

gboolean CGtkProgressWindow::OnDrawFrame(GtkWidget* widget, cairo_t* cr, gpointer) {
  PaintDialogFrame(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                   kFrameWidth);
  return FALSE;  // the controls are drawn on top
}

gboolean CGtkProgressWindow::OnDrawTitle(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CGtkProgressWindow*>(data);
  if (self->m_pTitleFont == nullptr && self->m_nTitleFontHeight > 0) {
    self->m_pTitleFont = CreateFontForCellHeight(gtk_widget_get_pango_context(widget),
                                                 ChooseGothicFamily(self->m_strTitleFace),
                                                 self->m_nTitleFontHeight, self->m_nTitleFontWeight);
  }
  StaticLook look;
  look.edge = EdgeStyle::kSunkenClientEdge;
  look.crBack = self->m_crTitleBack;
  look.crText = self->m_crTitleText;
  look.nFormat = self->m_nTitleFormat;
  look.pTextUtf8 = &self->m_strTitleUtf8;
  look.pFont = self->m_pTitleFont != nullptr ? self->m_pTitleFont : self->m_pDialogFont;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PaintStatic(cr, layout, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), look);
  g_object_unref(layout);
  return TRUE;
}

gboolean CGtkProgressWindow::OnDrawVersion(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CGtkProgressWindow*>(data);
  StaticLook look;
  look.edge = EdgeStyle::kStaticEdge;
  look.crBack = kFaceColor;
  look.crText = 0x000000;
  look.nFormat = 0x25;
  look.pTextUtf8 = &self->m_strVersionUtf8;
  look.pFont = self->m_pDialogFont;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PaintStatic(cr, layout, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), look);
  g_object_unref(layout);
  return TRUE;
}

gboolean CGtkProgressWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  // Enter and Esc would end a dialog; this one ends only by itself.
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_Escape:
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean CGtkProgressWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer) {
  return TRUE;  // the window manager's close request is ignored
}

void CGtkProgressWindow::OnAcknowledgeClicked(GtkButton*, gpointer data) {
  auto* self = static_cast<CGtkProgressWindow*>(data);
  if (self->m_pEvents != nullptr) self->m_pEvents->OnAcknowledge();
}

void CGtkProgressWindow::OnWindowDestroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<CGtkProgressWindow*>(data);
  self->m_pWindow = nullptr;
  self->m_pTitle = nullptr;
  self->m_pScroller = nullptr;
  self->m_pList = nullptr;
  self->m_pButton = nullptr;
  self->m_pVersion = nullptr;
  self->m_bScrollToSelection = false;
}

}  // namespace TarvexGtk
