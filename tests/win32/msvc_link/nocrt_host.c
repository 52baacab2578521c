/*
 * A host of tarvex.dll without a C runtime, as the leanest Windows programs
 * are built: its own entry point, no default libraries, only KERNEL32 and
 * the DLL's import library (tarvex.lib). msvc_link.sh compiles it with clang
 * for the MSVC target and links it with lld-link, and again with mingw gcc,
 * and runs both under Wine. Linking checks that the import library maps
 * every export the header declares (on i686: "_ConnectPopServer@16", the
 * name a __stdcall caller asks for); running checks that the loader finds
 * each one in the DLL and that the calls, with argument blocks of 0 to 36
 * bytes, leave the stack as they found it. No server is needed: the calls
 * fail early, as they must, with their status lines.
 *
 * The exit status is the number of failed checks.
 */
#include <stdint.h>

#include "tarvex.h"

/* The few KERNEL32 functions used, declared here: there are no Windows
 * headers for the MSVC target on this system. */
#define HOST_KERNEL32(result) __declspec(dllimport) result __stdcall
HOST_KERNEL32(void*) GetStdHandle(uint32_t which);
HOST_KERNEL32(int) WriteFile(void* file, const void* data, uint32_t size, uint32_t* written, void* overlapped);
HOST_KERNEL32(void) ExitProcess(uint32_t code);
#define HOST_STD_OUTPUT_HANDLE ((uint32_t)-11)

static uint32_t g_failures;

static uint32_t Length(const char* text) {
  uint32_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

static void Print(const char* text) {
  uint32_t written = 0;
  WriteFile(GetStdHandle(HOST_STD_OUTPUT_HANDLE), text, Length(text), &written, 0);
}

static void Check(int condition, const char* what) {
  if (condition) return;
  Print("FAILED: ");
  Print(what);
  Print("\r\n");
  ++g_failures;
}

static int Contains(const char* text, const char* part) {
  for (; *text != '\0'; ++text) {
    uint32_t n = 0;
    while (part[n] != '\0' && text[n] == part[n]) ++n;
    if (part[n] == '\0') return 1;
  }
  return 0;
}

static uint32_t g_lines;
static int g_addressRefused;
static int g_fileNamed;
static int g_contextSeen = 1;
static int g_context;

static void TARVEX_CALLBACK OnStatus(const char* line, void* context) {
  ++g_lines;
  if (context != &g_context) g_contextSeen = 0;
  /* "サーバーのアドレスが正しくありません" ends the line; the host's text is
   * ASCII so that it reads the same in any code page: compare the bytes
   * of "アドレス" in code page 932. */
  if (Contains(line, "\x83\x41\x83\x68\x83\x8c\x83\x58")) g_addressRefused = 1;
  if (Contains(line, "missing.bin")) g_fileNamed = 1;
}

/* Every export the header declares, referred to by the caller's name. */
#include "exports.inc"

void HostEntry(void) {
  Check(CountExports() > 0, "the exports are resolved");

  SetStatusListener(OnStatus, &g_context);                                 /* 8 bytes */
  Check(HostStringByteLen(0) == 0, "HostStringByteLen(NULL)");             /* 4 bytes */
  FreeHostString(0);
  Check(RecvPopCount() == 0, "RecvPopCount without a job");               /* 0 bytes */
  /* An address with credentials is refused before anything is sent. */
  Check(ConnectPopServer(0, "pop3s://user:pw@127.0.0.1", "user", "pw") == 0, "ConnectPopServer refuses");
  char* subject = RecvPopSubject(1);
  Check(subject != 0 && HostStringByteLen(subject) == 0, "RecvPopSubject gives an empty host string");
  FreeHostString(subject);
  Check(DisConnectPopServer() == 1, "DisConnectPopServer closes the window");
  Check(g_addressRefused, "the status line of the refused address");

  Check(SendSmtpMail("a@example.jp", "b@example.jp", "s", "b", "") == 0, "SendSmtpMail without a connection");
  Check(SendSMTPMailFile(0, "smtps://user:pw@127.0.0.1", "a@example.jp", "b@example.jp", "", "", "", "s",
                         "missing.bin") == 0,                             /* 36 bytes */
        "SendSMTPMailFile refuses");
  Check(g_fileNamed, "the status line of the missing file");
  Check(g_lines > 0 && g_contextSeen, "the status listener with its context");
  SetStatusListener(0, 0);

  Print(g_failures == 0 ? "no-CRT host: all checks passed\r\n" : "no-CRT host: checks failed\r\n");
  ExitProcess(g_failures);
}
