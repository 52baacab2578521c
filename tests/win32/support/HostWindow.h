// What a Windows host program has while it calls the library: a window of
// its own with a timer running, and tarvex.dll loaded by its path with the
// exports looked up by name (TARVEX_DLL_PATH, set by the build).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// A host's window with a timer running. Counts its ticks; on each it runs
// the host's handler (a button or timer handler of its own), and on a
// chosen tick it can post the host's quit message.
class CHostWindow {
 public:
  static constexpr UINT_PTR kTimerId = 7;
  static constexpr UINT kTimerMs = 20;

  CHostWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CHostWindow::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TarvexTestHostWindow";
    RegisterClassW(&windowClass);  // fails harmlessly when already there
    m_hWnd = CreateWindowExW(0, L"TarvexTestHostWindow", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (m_hWnd != nullptr) {
      SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetTimer(m_hWnd, kTimerId, kTimerMs, nullptr);
    }
  }
  ~CHostWindow() {
    if (m_hWnd != nullptr) {
      KillTimer(m_hWnd, kTimerId);
      DestroyWindow(m_hWnd);
    }
    // Nothing of this window may stay queued for the next case.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  CHostWindow(const CHostWindow&) = delete;
  CHostWindow& operator=(const CHostWindow&) = delete;

  bool IsValid() const { return m_hWnd != nullptr; }
  int Ticks() const { return m_nTicks; }
  // The tick on which the window posts the quit message (0: never).
  void QuitOnTick(int tick) { m_nQuitOnTick = tick; }
  // What the window does on every tick.
  void OnTick(std::function<void(int)> action) { m_onTick = std::move(action); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CHostWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_TIMER && wParam == kTimerId) {
      if (++self->m_nTicks == self->m_nQuitOnTick) PostQuitMessage(42);
      if (self->m_onTick) self->m_onTick(self->m_nTicks);
      return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
  }

  HWND m_hWnd = nullptr;
  int m_nTicks = 0;
  int m_nQuitOnTick = 0;
  std::function<void(int)> m_onTick;
};

// tarvex.dll as a host loads it: by its path, the exports by name.
class CHostDll {
 public:
  using ConnectPopServer_t = int32_t(__stdcall*)(int32_t, const char*, const char*, const char*);
  using ConnectSmtpServer_t = int32_t(__stdcall*)(int32_t, const char*);
  using SendSMTPMailFile_t = int32_t(__stdcall*)(int32_t, const char*, const char*, const char*, const char*,
                                                 const char*, const char*, const char*, const char*);
  using NoArgument_t = int32_t(__stdcall*)();
  using StatusListener_t = void(__stdcall*)(const char*, void*);
  using SetStatusListener_t = void(__stdcall*)(StatusListener_t, void*);

  CHostDll() {
    // The build's path is a Linux one under Wine; its drive Z: is the root.
    std::string path = TARVEX_DLL_PATH;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    m_hModule = LoadLibraryA(path.c_str());
    if (m_hModule == nullptr) return;
    Find(ConnectPopServer, "ConnectPopServer");
    Find(DisConnectPopServer, "DisConnectPopServer");
    Find(ConnectSmtpServer, "ConnectSmtpServer");
    Find(DisConnectSmtpServer, "DisConnectSmtpServer");
    Find(SendSMTPMailFile, "SendSMTPMailFile");
    Find(SetStatusListener, "SetStatusListener");
  }
  ~CHostDll() {
    if (SetStatusListener != nullptr) SetStatusListener(nullptr, nullptr);
    if (m_hModule != nullptr) FreeLibrary(m_hModule);
  }
  CHostDll(const CHostDll&) = delete;
  CHostDll& operator=(const CHostDll&) = delete;

  bool IsLoaded() const {
    return ConnectPopServer != nullptr && DisConnectPopServer != nullptr && ConnectSmtpServer != nullptr &&
           DisConnectSmtpServer != nullptr && SendSMTPMailFile != nullptr && SetStatusListener != nullptr;
  }

  ConnectPopServer_t ConnectPopServer = nullptr;
  NoArgument_t DisConnectPopServer = nullptr;
  ConnectSmtpServer_t ConnectSmtpServer = nullptr;
  NoArgument_t DisConnectSmtpServer = nullptr;
  SendSMTPMailFile_t SendSMTPMailFile = nullptr;
  SetStatusListener_t SetStatusListener = nullptr;

 private:
  template <typename T>
  void Find(T& function, const char* name) {
    function = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)));
  }

  HMODULE m_hModule = nullptr;
};
