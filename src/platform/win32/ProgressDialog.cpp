// The progress window as a Win32 modeless dialog, made from template 1000
// built in memory (the library carries no resources). The title label is a
// static control whose painting is taken over: its own background and text
// colours, its own font. Every text is Shift_JIS and goes through code page
// 932 to the wide-character calls.
#include "platform/win32/WindowsApi.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ModuleLoader.h"
#include "platform/NativeWindow.h"
#include "platform/win32/ModalMessageBox.h"
#include "platform/WindowBackend.h"

namespace {

// Window 0x900808C4: pop-up, visible, system menu, modal frame, centred,
// three-dimensional look, template font; no caption.
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_3DLOOK | DS_SETFONT;
static_assert(kDialogStyle == 0x900808C4);
constexpr short kDialogWidthDlu = 273;
constexpr short kDialogHeightDlu = 134;
constexpr WORD kTemplateFontPoints = 12;
constexpr WORD kTemplateFontWeight = 400;
constexpr BYTE kTemplateCharSet = SHIFTJIS_CHARSET;
constexpr const wchar_t* kTemplateFace = L"ＭＳ Ｐゴシック";

constexpr WORD kClassButton = 0x0080;
constexpr WORD kClassStatic = 0x0082;
constexpr WORD kClassListBox = 0x0083;

struct ControlTemplate {
  DWORD nId;
  WORD nClass;
  const wchar_t* pszText;
  short x, y, cx, cy;
  DWORD nStyle;
  DWORD nExStyle;
};

// Template order. 0x50820201: child, visible, border, group, centred both
// ways; 0x50A10101: child, visible, border, vertical scroll bar, tab stop,
// no integral height, notify, unsorted; 0x40010000: child, tab stop, hidden.
constexpr ControlTemplate kControls[] = {
    {IDC_TITLE, kClassStatic, L"タイトル", 7, 7, 259, 25, 0x50820201, WS_EX_CLIENTEDGE},
    {IDC_STATUS_LIST, kClassListBox, L"", 7, 39, 259, 80, 0x50A10101, 0},
    {IDC_BUTTON_OK, kClassButton, L"了解", 116, 113, 50, 14, 0x40010000, 0},
    {IDC_VERSION, kClassStatic, L"Version", 225, 121, 41, 12, 0x50820201, WS_EX_STATICEDGE},
};
static_assert(WS_EX_CLIENTEDGE == 0x200 && WS_EX_STATICEDGE == 0x20000);

// An extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX
// items), laid out word by word as the dialog manager reads it.
class CTemplateWriter {
 public:
  void Word(WORD value) { m_words.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Text(const wchar_t* text) {
    for (; *text != L'\0'; ++text) Word(static_cast<WORD>(*text));
    Word(0);
  }
  void AlignToDword() {
    if (m_words.size() % 2 != 0) Word(0);
  }
  // The words live in a vector of DWORDs so that the start is aligned.
  std::vector<DWORD> Finish() const {
    std::vector<DWORD> aligned((m_words.size() + 1) / 2, 0);
    std::memcpy(aligned.data(), m_words.data(), m_words.size() * sizeof(WORD));
    return aligned;
  }

 private:
  std::vector<WORD> m_words;
};

std::vector<DWORD> BuildTemplate() {
  CTemplateWriter t;
  t.Word(1);       // version
  t.Word(0xFFFF);  // extended
  t.Dword(0);      // help id
  t.Dword(0);      // extended style
  t.Dword(kDialogStyle);
  t.Word(static_cast<WORD>(std::size(kControls)));
  t.Word(0);  // x
  t.Word(0);  // y
  t.Word(static_cast<WORD>(kDialogWidthDlu));
  t.Word(static_cast<WORD>(kDialogHeightDlu));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Word(0);  // empty title
  t.Word(kTemplateFontPoints);
  t.Word(kTemplateFontWeight);
  t.Word(static_cast<WORD>(kTemplateCharSet << 8));  // not italic, then the character set
  t.Text(kTemplateFace);
  for (const ControlTemplate& c : kControls) {
    t.AlignToDword();
    t.Dword(0);  // help id
    t.Dword(c.nExStyle);
    t.Dword(c.nStyle);
    t.Word(static_cast<WORD>(c.x));
    t.Word(static_cast<WORD>(c.y));
    t.Word(static_cast<WORD>(c.cx));
    t.Word(static_cast<WORD>(c.cy));
    t.Dword(c.nId);
    t.Word(0xFFFF);
    t.Word(c.nClass);
    t.Text(c.pszText);
    t.Word(0);  // no creation data
  }
  return t.Finish();
}

std::string_view TextOrEmpty(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

class CWin32ProgressWindow final : public IWindowBackend {
 public:
  CWin32ProgressWindow() = default;
  ~CWin32ProgressWindow() override {
    Destroy();
    if (m_hTitleFont != nullptr) DeleteObject(m_hTitleFont);
  }
  CWin32ProgressWindow(const CWin32ProgressWindow&) = delete;
  CWin32ProgressWindow& operator=(const CWin32ProgressWindow&) = delete;

  bool Create(IWindowEvents* events, const TitleAppearance& title, const char* pszVersion) override {
    Destroy();
    m_pEvents = events;
    TakeTitle(title);
    const std::vector<DWORD> dialog = BuildTemplate();
    // The window stays null when the dialog cannot be made (no desktop, no
    // window station): the window then exists as a headless one.
    m_hDlg = CreateDialogIndirectParamW(OwnModule(), reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), nullptr,
                                        &DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_hDlg == nullptr) return true;
    m_hTitle = GetDlgItem(m_hDlg, IDC_TITLE);
    m_hList = GetDlgItem(m_hDlg, IDC_STATUS_LIST);
    m_hVersion = GetDlgItem(m_hDlg, IDC_VERSION);
    SubclassTitle();
    ShowTitleText();
    if (pszVersion != nullptr) SetVersionText(pszVersion);
    PaintNow();
    return true;
  }

  bool Destroy() override {
    if (m_hDlg == nullptr) return false;
    HWND dialog = m_hDlg;
    m_hDlg = m_hTitle = m_hList = m_hVersion = nullptr;
    DestroyWindow(dialog);
    return true;
  }

  void InvalidateTitle(const TitleAppearance& title) override {
    TakeTitle(title);
    ShowTitleText();
    if (m_hTitle != nullptr) InvalidateRect(m_hTitle, nullptr, TRUE);
  }

  void RepaintTitleNow(const TitleAppearance& title) override {
    InvalidateTitle(title);
    PaintNow();
  }

  void SetVersionText(const char* pszText) override {
    if (m_hVersion != nullptr) SetWindowTextW(m_hVersion, Platform::Cp932ToWide(TextOrEmpty(pszText)).c_str());
  }

  void AppendLine(const char* pszLine, size_t nLength) override {
    if (m_hList == nullptr) return;
    const std::wstring line = Platform::LibraryTextToWide(std::string_view(pszLine, nLength));
    SendMessageW(m_hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }

  void DeleteLine(int32_t nIndex) override {
    if (m_hList == nullptr) return;
    SendMessageW(m_hList, LB_DELETESTRING, static_cast<WPARAM>(nIndex), 0);
    // The lines before the selected one went: keep the selected (newest)
    // line in view as the list moves up.
    const LRESULT selected = SendMessageW(m_hList, LB_GETCURSEL, 0, 0);
    if (selected != LB_ERR) SendMessageW(m_hList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }

  void SelectLine(int32_t nIndex) override {
    if (m_hList != nullptr) SendMessageW(m_hList, LB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
  }

  void RepaintListNow() override { PaintNow(); }

  void ShowMessageBox(const char* pszText) override { Platform::Win32::ShowModalMessageBox(pszText); }

  // Null when the dialog could not be made or was destroyed from outside.
  bool IsDrawnOnScreen() const override { return m_hDlg != nullptr; }

 private:
  void TakeTitle(const TitleAppearance& title) {
    m_strTitle = Platform::Cp932ToWide(std::string_view(title.pszText, title.nTextLength));
    m_crTitleText = title.crText;
    m_crTitleBack = title.crBack;
    m_nTitleFormat = title.nFormat;
    const std::wstring face = Platform::Cp932ToWide(TextOrEmpty(title.pszFontFace));
    if (m_hTitleFont != nullptr && face == m_strFontFace && title.nFontHeight == m_nFontHeight &&
        title.nFontWeight == m_nFontWeight)
      return;
    if (m_hTitleFont != nullptr) DeleteObject(m_hTitleFont);
    m_hTitleFont = nullptr;
    m_strFontFace = face;
    m_nFontHeight = title.nFontHeight;
    m_nFontWeight = title.nFontWeight;
    if (m_nFontHeight <= 0) return;  // the label has no font of its own
    // The system font with another face, a cell height, the face's own
    // widths, the weight and the default character set.
    LOGFONTW font{};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
    lstrcpynW(font.lfFaceName, face.c_str(), LF_FACESIZE);
    font.lfHeight = m_nFontHeight;
    font.lfWidth = 0;
    font.lfWeight = m_nFontWeight;
    font.lfCharSet = DEFAULT_CHARSET;
    m_hTitleFont = CreateFontIndirectW(&font);
  }

  // The control keeps its text too, for whoever reads the window (screen
  // readers, tests); painting it is ours.
  void ShowTitleText() {
    if (m_hTitle != nullptr) SetWindowTextW(m_hTitle, m_strTitle.c_str());
  }

  // Paints whatever is marked for painting in the dialog and its controls
  // now: during the blocking waits nothing dispatches the paint messages.
  void PaintNow() {
    if (m_hDlg != nullptr) RedrawWindow(m_hDlg, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }

  void SubclassTitle() {
    SetWindowLongPtrW(m_hTitle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_pfnStaticProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_hTitle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TitleProc)));
  }

  void PaintTitle(HWND title, HDC dc) {
    RECT client{};
    GetClientRect(title, &client);
    HBRUSH back = CreateSolidBrush(m_crTitleBack);
    FillRect(dc, &client, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previous = m_hTitleFont != nullptr ? SelectObject(dc, m_hTitleFont) : nullptr;
    SetTextColor(dc, m_crTitleText);
    DrawTextW(dc, m_strTitle.c_str(), static_cast<int>(m_strTitle.size()), &client, m_nTitleFormat);
    if (previous != nullptr) SelectObject(dc, previous);
  }

  static LRESULT CALLBACK TitleProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CWin32ProgressWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    switch (message) {
      case WM_ERASEBKGND:
        return 1;  // the paint fills the whole label
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hWnd, &paint);
        self->PaintTitle(hWnd, dc);
        EndPaint(hWnd, &paint);
        return 0;
      }
      case WM_PRINTCLIENT:
        self->PaintTitle(hWnd, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_SETTEXT: {
        // The static control would paint its own look at once; store the
        // text only and paint it the label's way.
        const LRESULT stored = DefWindowProcW(hWnd, message, wParam, lParam);
        InvalidateRect(hWnd, nullptr, TRUE);
        return stored;
      }
      default:
        return CallWindowProcW(self->m_pfnStaticProc, hWnd, message, wParam, lParam);
    }
  }

  static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        return TRUE;  // the keyboard goes to the first tab stop, the list
      case WM_COMMAND: {
        auto* self = reinterpret_cast<CWin32ProgressWindow*>(GetWindowLongPtrW(hDlg, DWLP_USER));
        switch (LOWORD(wParam)) {
          case IDOK:
          case IDCANCEL:
            return TRUE;  // Enter and Esc never end this window
          case IDC_BUTTON_OK:
            if (HIWORD(wParam) == BN_CLICKED && self != nullptr && self->m_pEvents != nullptr)
              self->m_pEvents->OnAcknowledge();
            return TRUE;
          default:
            return FALSE;
        }
      }
      case WM_CLOSE:
        return TRUE;  // nor does the system menu's close
      case WM_NCDESTROY: {
        // Destroyed from outside (the host ending its thread's windows):
        // the backend must not use the handles any more.
        auto* self = reinterpret_cast<CWin32ProgressWindow*>(GetWindowLongPtrW(hDlg, DWLP_USER));
        if (self != nullptr && self->m_hDlg == hDlg) self->m_hDlg = self->m_hTitle = self->m_hList = self->m_hVersion = nullptr;
        return FALSE;
      }
      default:
        return FALSE;
    }
  }

  IWindowEvents* m_pEvents = nullptr;
  HWND m_hDlg = nullptr;
  HWND m_hTitle = nullptr;
  HWND m_hList = nullptr;
  HWND m_hVersion = nullptr;
  WNDPROC m_pfnStaticProc = nullptr;

  std::wstring m_strTitle;
  COLORREF m_crTitleText = 0;
  COLORREF m_crTitleBack = 0;
  UINT m_nTitleFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  HFONT m_hTitleFont = nullptr;
  std::wstring m_strFontFace;
  int32_t m_nFontHeight = 0;
  int32_t m_nFontWeight = 0;
};

}  // namespace

namespace Platform {

IWindowBackend* CreateNativeWindowBackend() {
  if (!DisplayAvailable()) return nullptr;
  return new CWin32ProgressWindow;
}

}  // namespace Platform
