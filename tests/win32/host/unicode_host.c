/*
 * A Unicode Windows host of tarvex.dll: it loads the DLL, takes the W
 * exports by name and calls them with UTF-16 texts, as a host built for
 * Unicode (or a script engine's strings) would. run_unicode_host.py runs it
 * under Wine against the Linux side's private Dovecot and aiosmtpd, with a
 * base folder whose name code page 932 cannot spell, and checks everything.
 *
 *   unicode_host DLL BASE send SMTP SENDER RECIPIENT ATTACHMENT FILE
 *   unicode_host DLL BASE receive POP USER PASSWORD
 *
 * Every argument after DLL is hex of its UTF-8 (so that no code page sits
 * between the script and the host). The host prints one line per result,
 * "name=value", the value as hex of its UTF-8 (or, for what the code page
 * 932 exports and listener gave, hex of their bytes), and leaves every
 * check to the script.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void(__stdcall* StatusListenerW)(const wchar_t* line, void* context);
typedef void(__stdcall* StatusListener)(const char* line, void* context);
typedef int32_t(__stdcall* SetBaseFolderW_t)(const wchar_t*);
typedef void(__stdcall* SetStatusListenerW_t)(StatusListenerW, void*);
typedef void(__stdcall* SetStatusListener_t)(StatusListener, void*);
typedef int32_t(__stdcall* ConnectPopServerW_t)(int32_t, const wchar_t*, const wchar_t*, const wchar_t*);
typedef int32_t(__stdcall* NoArgument_t)(void);
typedef wchar_t*(__stdcall* NumberedTextW_t)(int32_t);
typedef char*(__stdcall* NumberedText_t)(int32_t);
typedef int32_t(__stdcall* ConnectSmtpServerW_t)(int32_t, const wchar_t*);
typedef int32_t(__stdcall* SendSmtpMailW_t)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                            const wchar_t*);
typedef int32_t(__stdcall* SendSMTPMailFileW_t)(int32_t, const wchar_t*, const wchar_t*, const wchar_t*,
                                                const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                                const wchar_t*);
typedef void(__stdcall* FreeHostString_t)(char*);
typedef uint32_t(__stdcall* HostStringByteLen_t)(const char*);

static HMODULE g_dll;

static void* Export(const char* name) {
  void* function = (void*)GetProcAddress(g_dll, name);
  if (function == NULL) {
    printf("missing=%s\n", name);
    exit(100);
  }
  return function;
}

static void PrintHex(const char* name, const unsigned char* bytes, size_t size) {
  printf("%s=", name);
  for (size_t i = 0; i < size; ++i) printf("%02x", bytes[i]);
  printf("\n");
  fflush(stdout);
}

/* UTF-16 as hex of its UTF-8. */
static void PrintWide(const char* name, const wchar_t* text, size_t units) {
  int size = units == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, text, (int)units, NULL, 0, NULL, NULL);
  char* utf8 = (char*)malloc((size_t)size + 1);
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, (int)units, utf8, size, NULL, NULL);
  PrintHex(name, (const unsigned char*)utf8, (size_t)size);
  free(utf8);
}

static void PrintNumber(const char* name, long value) {
  printf("%s=%ld\n", name, value);
  fflush(stdout);
}

/* A W result: printed by its BSTR length (UTF-16 units), then freed the way
 * a host may, with SysFreeString. */
static void PrintResult(const char* name, wchar_t* result) {
  if (result == NULL) {
    printf("%s=null\n", name);
    return;
  }
  PrintWide(name, result, SysStringLen(result));
  SysFreeString(result);
}

/* Hex of UTF-8 to a new UTF-16 text. */
static wchar_t* Argument(const wchar_t* hex) {
  size_t length = wcslen(hex) / 2;
  char* utf8 = (char*)malloc(length + 1);
  for (size_t i = 0; i < length; ++i) {
    wchar_t pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    utf8[i] = (char)wcstoul(pair, NULL, 16);
  }
  int units = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8, (int)length, NULL, 0);
  wchar_t* wide = (wchar_t*)calloc((size_t)units + 1, sizeof(wchar_t));
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, (int)length, wide, units);
  free(utf8);
  return wide;
}

static void __stdcall OnStatusW(const wchar_t* line, void* context) {
  PrintWide(context == (void*)&g_dll ? "status" : "status-context-wrong", line, wcslen(line));
}

static void __stdcall OnStatus(const char* line, void* context) {
  (void)context;
  PrintHex("narrow-status", (const unsigned char*)line, strlen(line));
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 4) {
    printf("usage: unicode_host DLL BASE send|receive ...\n");
    return 2;
  }
  g_dll = LoadLibraryW(argv[1]);
  if (g_dll == NULL) {
    printf("no-dll\n");
    return 3;
  }
  SetBaseFolderW_t SetBaseFolderW = (SetBaseFolderW_t)Export("SetBaseFolderW");
  SetStatusListenerW_t SetStatusListenerW = (SetStatusListenerW_t)Export("SetStatusListenerW");
  SetStatusListener_t SetStatusListener = (SetStatusListener_t)Export("SetStatusListener");
  FreeHostString_t FreeHostString = (FreeHostString_t)Export("FreeHostString");
  HostStringByteLen_t HostStringByteLen = (HostStringByteLen_t)Export("HostStringByteLen");

  PrintNumber("set-base", SetBaseFolderW(Argument(argv[2])));
  SetStatusListenerW(OnStatusW, &g_dll);
  SetStatusListener(OnStatus, NULL);

  if (wcscmp(argv[3], L"send") == 0 && argc == 9) {
    ConnectSmtpServerW_t ConnectSmtpServerW = (ConnectSmtpServerW_t)Export("ConnectSmtpServerW");
    SendSmtpMailW_t SendSmtpMailW = (SendSmtpMailW_t)Export("SendSmtpMailW");
    NoArgument_t DisConnectSmtpServer = (NoArgument_t)Export("DisConnectSmtpServer");
    SendSMTPMailFileW_t SendSMTPMailFileW = (SendSMTPMailFileW_t)Export("SendSMTPMailFileW");
    const wchar_t* smtp = Argument(argv[4]);
    const wchar_t* sender = Argument(argv[5]);
    const wchar_t* recipient = Argument(argv[6]);
    PrintNumber("connect-smtp", ConnectSmtpServerW(0, smtp));
    PrintNumber("send-attachment", SendSmtpMailW(sender, recipient, L"添付\u3042り", L"本文です。\r\n",
                                                 Argument(argv[7])));
    /* ISO-2022-JP has no emoji: refused, nothing sent. */
    PrintNumber("send-emoji", SendSmtpMailW(sender, recipient, L"\U0001F600", L"x", L""));
    PrintNumber("disconnect-smtp", DisConnectSmtpServer());
    PrintNumber("send-file", SendSMTPMailFileW(0, smtp, sender, recipient, L"", L"", L"", L"報告書",
                                               Argument(argv[8])));
  } else if (wcscmp(argv[3], L"receive") == 0 && argc == 7) {
    ConnectPopServerW_t ConnectPopServerW = (ConnectPopServerW_t)Export("ConnectPopServerW");
    NoArgument_t RecvPopCount = (NoArgument_t)Export("RecvPopCount");
    NoArgument_t DisConnectPopServer = (NoArgument_t)Export("DisConnectPopServer");
    static const char* const kTextExports[] = {"RecvPopSubjectW", "RecvPopSubjectTextW", "RecvPopMailTextW",
                                               "RecvPopMailFilesW", "RecvPopMailFileW", "RecvPopUidlW"};
    NumberedText_t RecvPopMailFile = (NumberedText_t)Export("RecvPopMailFile");
    PrintNumber("connect-pop", ConnectPopServerW(0, Argument(argv[4]), Argument(argv[5]), Argument(argv[6])));
    const int32_t count = RecvPopCount();
    PrintNumber("count", count);
    for (int32_t number = 1; number <= count; ++number) {
      char name[64];
      for (size_t i = 0; i < sizeof kTextExports / sizeof kTextExports[0]; ++i) {
        snprintf(name, sizeof name, "%s-%d", kTextExports[i], (int)number);
        PrintResult(name, ((NumberedTextW_t)Export(kTextExports[i]))(number));
      }
      /* The code page 932 export beside them: its path marks what it lacks. */
      char* narrow = RecvPopMailFile(number);
      snprintf(name, sizeof name, "RecvPopMailFile-%d", (int)number);
      PrintHex(name, (const unsigned char*)narrow, HostStringByteLen(narrow));
      FreeHostString(narrow);
    }
    PrintNumber("disconnect-pop", DisConnectPopServer());
  } else {
    printf("bad-arguments\n");
    return 2;
  }
  SetStatusListenerW(NULL, NULL);
  SetStatusListener(NULL, NULL);
  PrintNumber("restore-base", SetBaseFolderW(NULL));
  return 0;
}
