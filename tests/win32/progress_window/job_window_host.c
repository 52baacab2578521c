/*
 * A Windows host that receives mail through tarvex.dll as a host program
 * does (LoadLibrary, the exports by their plain names) and, with the job's
 * progress window still up, copies the window from the screen into a BMP
 * file: the picture of a real job. job_window.py runs it under Wine on a
 * private Xvfb screen against the Linux side's Dovecot.
 *
 *   job_window_host DLL POP USER PASSWORD OUT.bmp
 *
 * Exit status: 0 the picture was written; 2 the DLL or an export is
 * missing; 3 the job failed; 4 no progress window on screen or its list
 * does not hold the lines the listener heard; 5 the file could not be
 * written.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

typedef void(__stdcall* StatusListener)(const char* line, void* context);
typedef int32_t(__stdcall* ConnectPopServer_t)(int32_t, const char*, const char*, const char*);
typedef int32_t(__stdcall* NoArgument_t)(void);
typedef char*(__stdcall* NumberedText_t)(int32_t);
typedef void(__stdcall* FreeHostString_t)(char*);
typedef void(__stdcall* SetStatusListener_t)(StatusListener, void*);

static HMODULE g_dll;
static LRESULT g_linesHeard;

static void __stdcall OnStatus(const char* line, void* context) {
  (void)context;
  printf("%s\n", line);
  ++g_linesHeard;
}

static FARPROC Export(const char* name) {
  FARPROC function = GetProcAddress(g_dll, name);
  if (function == NULL) {
    printf("export missing: %s\n", name);
    ExitProcess(2);
  }
  return function;
}

static BOOL CALLBACK FindDialogOfThread(HWND window, LPARAM found) {
  wchar_t name[16] = {0};
  GetClassNameW(window, name, 16);
  if (lstrcmpW(name, L"#32770") != 0) return TRUE;
  *(HWND*)found = window;
  return FALSE;
}

/* Lets the window paint itself as it would while the host's own loop runs. */
static void ServeMessages(DWORD milliseconds) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < milliseconds;) {
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
}

static int WriteWindowBitmap(HWND window, const char* path) {
  RECT frame;
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(NULL);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info;
  ZeroMemory(&info, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height; /* bottom-up, as a BMP file stores it */
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = NULL;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  GdiFlush();
  const DWORD stride = ((DWORD)width * 3 + 3) & ~3u;
  const DWORD imageSize = stride * (DWORD)height;
  BITMAPFILEHEADER header;
  ZeroMemory(&header, sizeof header);
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info.bmiHeader;
  header.bfSize = header.bfOffBits + imageSize;
  int written = 0;
  FILE* file = fopen(path, "wb");
  if (file != NULL) {
    written = fwrite(&header, sizeof header, 1, file) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file) == 1 &&
              fwrite(bits, imageSize, 1, file) == 1;
    written = fclose(file) == 0 && written;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
  return written;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    printf("usage: job_window_host DLL POP USER PASSWORD OUT.bmp\n");
    return 2;
  }
  g_dll = LoadLibraryA(argv[1]);
  if (g_dll == NULL) {
    printf("cannot load %s (%lu)\n", argv[1], GetLastError());
    return 2;
  }
  ConnectPopServer_t connect = (ConnectPopServer_t)(void*)Export("ConnectPopServer");
  NoArgument_t count = (NoArgument_t)(void*)Export("RecvPopCount");
  NumberedText_t subject = (NumberedText_t)(void*)Export("RecvPopSubjectText");
  NumberedText_t storeFile = (NumberedText_t)(void*)Export("RecvPopMailFile");
  NoArgument_t disconnect = (NoArgument_t)(void*)Export("DisConnectPopServer");
  FreeHostString_t freeText = (FreeHostString_t)(void*)Export("FreeHostString");
  SetStatusListener_t setListener = (SetStatusListener_t)(void*)Export("SetStatusListener");

  setListener(OnStatus, NULL);
  int result = 3;
  if (connect(0, argv[2], argv[3], argv[4])) {
    const int32_t messages = count();
    for (int32_t number = 1; number <= messages; ++number) freeText(subject(number));
    if (messages > 0) freeText(storeFile(messages));
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindDialogOfThread, (LPARAM)&dialog);
    if (messages > 0 && dialog != NULL) {
      SetForegroundWindow(dialog);
      ServeMessages(1500);
      const LRESULT listed = SendDlgItemMessageW(dialog, 1001, LB_GETCOUNT, 0, 0);
      result = 4;
      if (IsWindowVisible(dialog) && listed == g_linesHeard && listed >= 4)
        result = WriteWindowBitmap(dialog, argv[5]) ? 0 : 5;
      else
        printf("window visible %d, %ld lines listed, %ld heard\n", IsWindowVisible(dialog), (long)listed,
               (long)g_linesHeard);
    } else if (dialog == NULL) {
      result = 4;
      printf("no progress window\n");
    }
  }
  disconnect();
  setListener(NULL, NULL);
  return result;
}
