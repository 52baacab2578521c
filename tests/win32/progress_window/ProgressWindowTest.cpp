// The progress window as the Win32 dialog, driven through the library's own
// window object and sequences, and read back with Win32 calls from the same
// process: the controls the template made, their texts, the title label's
// painted colours, the status list's lines and selection. Runs under Wine
// with the null display driver (windows exist, nothing is shown).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

BOOL CALLBACK FindDialogOfThread(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wcscmp(name, L"#32770") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The progress dialog of this thread, or null.
HWND ProgressDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindDialogOfThread, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::vector<std::wstring> ListLines(HWND list) {
  std::vector<std::wstring> lines;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring line(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    lines.push_back(line);
  }
  return lines;
}

// The label as it paints itself, into a bitmap of its client size.
class CPaintedControl {
 public:
  explicit CPaintedControl(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    m_nWidth = client.right;
    m_nHeight = client.bottom;
    m_hDc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_nWidth;
    info.bmiHeader.biHeight = -m_nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    m_hBitmap = CreateDIBSection(m_hDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_hOld = SelectObject(m_hDc, m_hBitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_hDc), PRF_CLIENT);
  }
  ~CPaintedControl() {
    SelectObject(m_hDc, m_hOld);
    DeleteObject(m_hBitmap);
    DeleteDC(m_hDc);
  }
  COLORREF Pixel(int x, int y) const { return GetPixel(m_hDc, x, y); }
  int Count(COLORREF color) const {
    int n = 0;
    for (int y = 0; y < m_nHeight; ++y)
      for (int x = 0; x < m_nWidth; ++x) n += Pixel(x, y) == color ? 1 : 0;
    return n;
  }
  // The box around the pixels of the colour (empty when there are none).
  RECT Extent(COLORREF color) const {
    RECT box{m_nWidth, m_nHeight, -1, -1};
    for (int y = 0; y < m_nHeight; ++y)
      for (int x = 0; x < m_nWidth; ++x)
        if (Pixel(x, y) == color) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

 private:
  HDC m_hDc = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HGDIOBJ m_hOld = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// The width of a text in the title label's font: "ＭＳ Ｐゴシック" 24 pixels
// high (whatever face the system maps that name to).
int WidthInTitleFont(const std::wstring& text) {
  LOGFONTW font{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
  lstrcpynW(font.lfFaceName, L"ＭＳ Ｐゴシック", LF_FACESIZE);
  font.lfHeight = 24;
  font.lfWidth = 0;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  HFONT handle = CreateFontIndirectW(&font);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, handle);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(handle);
  return size.cx;
}

class ProgressDialogTest : public ::testing::Test {
 protected:
  ProgressDialogTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {}
  ~ProgressDialogTest() override { g_dlgMsg.DestroyWindow(); }

  HWND Dialog() {
    HWND dialog = ProgressDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  HWND Control(int id) { return GetDlgItem(Dialog(), id); }

  CTempDir m_home;
  CFakeClock m_clock;
};

struct ControlCase {
  int nId;
  const wchar_t* pszClass;
  // The styles as the window has them: under the three-dimensional look the
  // dialog manager turns a control's border into a sunken client edge, and
  // the list shows its scroll bar only when its lines overflow.
  DWORD nStyle;
  DWORD nExStyle;
  const wchar_t* pszText;
  RECT dlu;  // x, y, width, height in dialog units
};

TEST_F(ProgressDialogTest, TemplateMakesTheControlsInTheirPlaces) {
  ASSERT_TRUE(g_dlgMsg.Create());
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
  EXPECT_EQ(style & 0x90080000u, 0x90080000u);  // pop-up, visible, system menu
  EXPECT_EQ(style & WS_CAPTION, 0u);
  EXPECT_EQ(WindowText(dialog), L"");
  RECT client{};
  GetClientRect(dialog, &client);
  RECT size{0, 0, 273, 134};
  MapDialogRect(dialog, &size);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  // A fresh window: the template's title, the release in the version label.
  const ControlCase cases[] = {
      {IDC_TITLE, L"Static", 0x50020201, WS_EX_CLIENTEDGE, L"タイトル", {7, 7, 259, 25}},
      {IDC_STATUS_LIST, L"ListBox", 0x50010101, WS_EX_CLIENTEDGE, L"", {7, 39, 259, 80}},
      {IDC_BUTTON_OK, L"Button", 0x40010000, 0, L"了解", {116, 113, 50, 14}},
      {IDC_VERSION, L"Static", 0x50020201, WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, L"Ver 1.10", {225, 121, 41, 12}},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.nId);
    HWND control = GetDlgItem(dialog, c.nId);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassName(control), c.pszClass);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)), c.nStyle);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE)) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE),
              c.nExStyle);
    EXPECT_EQ(WindowText(control), c.pszText);
    RECT expected = c.dlu;
    MapDialogRect(dialog, &expected);
    RECT actual{};
    GetWindowRect(control, &actual);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right - actual.left, expected.right);
    EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
  }
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_BUTTON_OK)));
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(g_dlgMsg.DestroyWindow(), 1);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(ProgressDialog(), nullptr);
}

struct TitleCase {
  const char* name;
  int32_t bClosing;  // 0: the opening sequence, else close with bSucceeded
  int32_t bSucceeded;
  const wchar_t* pszText;
  COLORREF crBack;
};

class TitleLabelTest : public ProgressDialogTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleLabelTest, PaintsItsTextCentredInItsColours) {
  const TitleCase& c = GetParam();
  OpenProgressWindow(kTitleReceiving);
  HWND title = Control(IDC_TITLE);
  ASSERT_NE(title, nullptr);
  if (c.bClosing) {
    // The closing sequence up to its pause: the colour, the text, the repaint.
    g_dlgMsg.SetTitleColor(c.bSucceeded ? kColorBlue : kColorRed);
    g_dlgMsg.SetTitleText(c.bSucceeded ? "成功" : "失敗");
    g_dlgMsg.RepaintTitle();
  }
  EXPECT_EQ(WindowText(title), c.pszText);
  // Painted already, though no message was dispatched (the blocking waits
  // dispatch none).
  EXPECT_FALSE(GetUpdateRect(title, nullptr, FALSE));
  const CPaintedControl painted(title);
  ASSERT_GT(painted.Width(), 0);
  // The whole label in the background colour except the glyphs, which are
  // white, centred and drawn in the 24-pixel font.
  EXPECT_EQ(painted.Pixel(0, 0), c.crBack);
  EXPECT_EQ(painted.Pixel(painted.Width() - 1, painted.Height() - 1), c.crBack);
  const int text = painted.Count(kColorWhite);
  EXPECT_GT(text, 0);
  const RECT glyphs = painted.Extent(kColorWhite);
  EXPECT_LE(std::abs((glyphs.left + glyphs.right) / 2 - painted.Width() / 2), 3);
  EXPECT_LE(std::abs((glyphs.top + glyphs.bottom) / 2 - painted.Height() / 2), 3);
  // Drawn in the label's own font, not the dialog's smaller one.
  const int width = WidthInTitleFont(c.pszText);
  EXPECT_NEAR(glyphs.right - glyphs.left, width, width / 8 + 3);
}

INSTANTIATE_TEST_SUITE_P(Moments, TitleLabelTest,
                         ::testing::Values(TitleCase{"Receiving", 0, 0, L"メール受信", kColorGreen},
                                           TitleCase{"Success", 1, 1, L"成功", kColorBlue},
                                           TitleCase{"Failure", 1, 0, L"失敗", kColorRed}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ProgressDialogTest, StatusLinesAreListedWithTheNewestSelectedAndInView) {
  OpenProgressWindow(kTitleSending);
  HWND list = Control(IDC_STATUS_LIST);
  ASSERT_NE(list, nullptr);
  ReportStatus(g_dlgMsg, "ログイン[%s]...", "taro");
  ReportStatus(g_dlgMsg, "接続成功");
  EXPECT_EQ(ListLines(list), (std::vector<std::wstring>{L"09:05:07 ログイン[taro]...", L"09:05:07 接続成功"}));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE));  // painted without a message loop

  // More lines than the list shows, then past the list's limit, where the
  // oldest goes as each new one comes.
  for (int i = 2; i < kMaxStatusLines + 5; ++i) {
    const std::string line = "line " + std::to_string(i);
    CStatusList& status = g_dlgMsg.m_lstStatus;
    status.AddString(line);
    status.SetCurSel(status.GetCount() - 1);
    if (status.GetCount() > kMaxStatusLines) status.DeleteString(0);
    status.UpdateWindow();
  }
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  EXPECT_EQ(count, kMaxStatusLines);
  EXPECT_NE(static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE)) & WS_VSCROLL, 0u);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), count - 1);
  const std::vector<std::wstring> lines = ListLines(list);
  EXPECT_EQ(lines.front(), L"line 5");
  EXPECT_EQ(lines.back(), L"line " + std::to_wstring(kMaxStatusLines + 4));
  RECT client{};
  GetClientRect(list, &client);
  const LRESULT itemHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(itemHeight, 0);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  EXPECT_GE(count - 1, top);
  EXPECT_LT(count - 1, top + client.bottom / itemHeight);
}

TEST_F(ProgressDialogTest, KeyboardAndCloseCommandsLeaveTheWindowOpenAndTheButtonAcknowledges) {
  OpenProgressWindow(kTitleReceiving);
  HWND dialog = Dialog();
  for (WPARAM command : {WPARAM{IDOK}, WPARAM{IDCANCEL}}) SendMessageW(dialog, WM_COMMAND, command, 0);
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  // Enter and Esc as a message loop that serves dialogs hands them over.
  for (WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
    MSG message{dialog, WM_KEYDOWN, key, 0, 0, {}};
    IsDialogMessageW(dialog, &message);
  }
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(g_dlgMsg.IsWindowOpen());
  EXPECT_EQ(g_dlgMsg.m_bAcknowledged, 0);

  HWND button = Control(IDC_BUTTON_OK);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_OK, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(g_dlgMsg.m_bAcknowledged, 1);
  EXPECT_TRUE(IsWindow(dialog));
  g_dlgMsg.m_bAcknowledged = 0;  // the flag outlives windows; later cases pause in full
}

TEST_F(ProgressDialogTest, SecondWindowKeepsTheColoursAndStartsWithAnEmptyList) {
  OpenProgressWindow(kTitleReceiving);
  ReportStatus(g_dlgMsg, "接続成功");
  EXPECT_EQ(CloseProgressWindow(0, 0), 1);
  EXPECT_EQ(ProgressDialog(), nullptr);

  ASSERT_TRUE(g_dlgMsg.Create());
  HWND title = Control(IDC_TITLE);
  EXPECT_EQ(WindowText(title), L"タイトル");
  EXPECT_EQ(SendMessageW(Control(IDC_STATUS_LIST), LB_GETCOUNT, 0, 0), 0);
  const CPaintedControl painted(title);
  EXPECT_EQ(painted.Pixel(0, 0), kColorRed);  // the failure's colour, last set
}

// The closing pause is for whoever reads the dialog: the dialog keeps it in
// full; a host that asked for no window has nothing to read and closes at once.
TEST_F(ProgressDialogTest, DialogKeepsTheClosingPauseAndNoWindowSkipsIt) {
  g_dlgMsg.m_bAcknowledged = 0;
  OpenProgressWindow(kTitleReceiving);
  ASSERT_NE(ProgressDialog(), nullptr);
  EXPECT_EQ(CloseProgressWindow(0, 0), 1);
  EXPECT_EQ(m_clock.m_nSleptMs, 6000u);
  EXPECT_EQ(ProgressDialog(), nullptr);

  _putenv_s("TARVEX_WINDOW", "none");
  OpenProgressWindow(kTitleReceiving);
  EXPECT_EQ(ProgressDialog(), nullptr);
  EXPECT_EQ(CloseProgressWindow(0, 0), 1);
  EXPECT_EQ(m_clock.m_nSleptMs, 6000u);
  _putenv_s("TARVEX_WINDOW", "");
}

TEST_F(ProgressDialogTest, HostThatAsksForNoWindowGetsTheHeadlessOneWithItsLines) {
  _putenv_s("TARVEX_WINDOW", "none");
  OpenProgressWindow(kTitleReceiving);
  ReportStatus(g_dlgMsg, "接続成功");
  EXPECT_EQ(ProgressDialog(), nullptr);
  EXPECT_EQ(g_dlgMsg.m_lstStatus.GetCount(), 1);
  _putenv_s("TARVEX_WINDOW", "");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
