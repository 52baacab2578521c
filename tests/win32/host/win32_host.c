/*
 * A Windows host of tarvex.dll, as a C or C++ program of the kind the DLL
 * serves would be: it loads the DLL with LoadLibrary, takes every export by
 * its plain name with GetProcAddress and calls them with the __stdcall
 * types of the header. run_host.py runs it under Wine against the Linux
 * side's private Dovecot and aiosmtpd and checks what reached the servers.
 *
 *   win32_host DLL send SMTP POP USER PASSWORD ATTACHMENT FILE
 *   win32_host DLL receive POP USER PASSWORD ATTACHMENT FILE
 *
 * "send" sends a Japanese mail, a second one with ATTACHMENT (both with
 * SendSmtpMail) and FILE as a mail of its own with POP before SMTP
 * (SendSMTPMailFile). "receive" finds the three in the mailbox, reads the
 * first one's text, stores the third one's file (RecvPopMailFile) and
 * compares it with FILE, and deletes the first. Both
 * check the results, the status lines the listener heard and the day's
 * MAILLOG record file in the base folder ($TARVEX_HOME). Every failed check
 * prints a line; the exit status is the number of failed checks (0: all
 * passed).
 *
 * Texts are code page 932 (the program is compiled with
 * -fexec-charset=CP932), whatever the system's code page is.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void(__stdcall* StatusListener)(const char* line, void* context);
typedef int32_t(__stdcall* ConnectPopServer_t)(int32_t, const char*, const char*, const char*);
typedef int32_t(__stdcall* NoArgument_t)(void);
typedef int32_t(__stdcall* Numbered_t)(int32_t);
typedef char*(__stdcall* NumberedText_t)(int32_t);
typedef int32_t(__stdcall* ConnectSmtpServer_t)(int32_t, const char*);
typedef int32_t(__stdcall* SendSmtpMail_t)(const char*, const char*, const char*, const char*, const char*);
typedef int32_t(__stdcall* SendSMTPMailFile_t)(int32_t, const char*, const char*, const char*, const char*,
                                               const char*, const char*, const char*, const char*);
typedef void(__stdcall* FreeHostString_t)(char*);
typedef uint32_t(__stdcall* HostStringByteLen_t)(const char*);
typedef void(__stdcall* SetStatusListener_t)(StatusListener, void*);

static const char kSender[] = "hanako@example.com";
static const char kMailSubject[] = "テスト送信 表示と能力";
static const char kMailBody[] = "本文です。\r\n二行目：表示\r\n";
static const char kAttachmentSubject[] = "添付あり";
static const char kFileSubject[] = "報告書";

static int g_failures = 0;

static void Fail(const char* what, const char* detail) {
  printf("FAILED: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  ++g_failures;
}

static void Check(int condition, const char* what) {
  if (!condition) Fail(what, NULL);
}

/* Every status line the library reports, one after the other. */
static char g_status[65536];
static size_t g_statusLength = 0;
static int g_statusContextOk = 1;

static void __stdcall OnStatus(const char* line, void* context) {
  if (context != (void*)g_status) g_statusContextOk = 0;
  const size_t length = strlen(line);
  if (g_statusLength + length + 2 < sizeof g_status) {
    memcpy(g_status + g_statusLength, line, length);
    g_statusLength += length;
    g_status[g_statusLength++] = '\n';
    g_status[g_statusLength] = '\0';
  }
}

static void CheckHeard(const char* text) {
  if (strstr(g_status, text) == NULL) Fail("status line not heard", text);
}

static HMODULE g_dll;

/* As a plain pointer, for the cast to the export's own type. */
static void* Export(const char* name) {
  void* function = (void*)GetProcAddress(g_dll, name);
  if (function == NULL) {
    Fail("export missing", name);
    exit(100);
  }
  return function;
}

/* A whole file by its CP932 path; NULL when it cannot be read. */
static char* ReadFileBytes(const char* path, DWORD* size) {
  wchar_t widePath[1024];
  if (MultiByteToWideChar(932, 0, path, -1, widePath, 1024) == 0) return NULL;
  HANDLE file = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(file, NULL);
  char* bytes = (char*)malloc(*size + 1);
  DWORD read = 0;
  if (!ReadFile(file, bytes, *size, &read, NULL) || read != *size) {
    free(bytes);
    bytes = NULL;
  } else {
    bytes[read] = '\0';
  }
  CloseHandle(file);
  return bytes;
}

/* The day's record file holds every status line the listener heard, after
 * its "YYYY/MM/DD hh:mm:ss " stamp. */
static void CheckActivityLog(void) {
  char home[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TARVEX_HOME", home, sizeof home);
  if (n == 0 || n >= sizeof home) {
    Fail("TARVEX_HOME not set", NULL);
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  char path[MAX_PATH + 32];
  snprintf(path, sizeof path, "%s\\MAILLOG\\%02u.txt", home, (unsigned)now.wDay);
  DWORD size = 0;
  char* log = ReadFileBytes(path, &size);
  if (log == NULL) {
    Fail("no activity log", path);
    return;
  }
  char* line = g_status;
  while (*line != '\0') {
    char* end = strchr(line, '\n');
    *end = '\0';
    if (strstr(log, line) == NULL) Fail("status line missing from the activity log", line);
    *end = '\n';
    line = end + 1;
  }
  free(log);
}

static int Send(int argc, char** argv) {
  if (argc != 9) return 99;
  const char* smtp = argv[3];
  const char* pop = argv[4];
  const char* user = argv[5];
  const char* password = argv[6];
  const char* attachment = argv[7];
  const char* file = argv[8];
  char recipient[256];
  snprintf(recipient, sizeof recipient, "%s@example.com", user);

  ConnectSmtpServer_t connectSmtp = (ConnectSmtpServer_t)Export("ConnectSmtpServer");
  SendSmtpMail_t sendMail = (SendSmtpMail_t)Export("SendSmtpMail");
  NoArgument_t disconnectSmtp = (NoArgument_t)Export("DisConnectSmtpServer");
  SendSMTPMailFile_t sendFile = (SendSMTPMailFile_t)Export("SendSMTPMailFile");

  Check(connectSmtp(0, smtp) == 1, "ConnectSmtpServer");
  Check(sendMail(kSender, recipient, kMailSubject, kMailBody, "") == 1, "SendSmtpMail");
  Check(sendMail(kSender, recipient, kAttachmentSubject, kMailBody, attachment) == 1, "SendSmtpMail with attachment");
  Check(disconnectSmtp() == 1, "DisConnectSmtpServer");
  CheckHeard("SMTP 送信完了");
  CheckHeard("終了...");

  Check(sendFile(0, smtp, kSender, recipient, pop, user, password, kFileSubject, file) == 1, "SendSMTPMailFile");
  CheckHeard("POP 認証完了");
  return 0;
}

static int Receive(int argc, char** argv) {
  if (argc != 8) return 99;
  const char* pop = argv[3];
  const char* user = argv[4];
  const char* password = argv[5];
  const char* file = argv[7];

  ConnectPopServer_t connect = (ConnectPopServer_t)Export("ConnectPopServer");
  NoArgument_t count = (NoArgument_t)Export("RecvPopCount");
  NumberedText_t subject = (NumberedText_t)Export("RecvPopSubject");
  NumberedText_t mail = (NumberedText_t)Export("RecvPopMail");
  NumberedText_t mailFile = (NumberedText_t)Export("RecvPopMailFile");
  Numbered_t remove = (Numbered_t)Export("DelPopMail");
  NoArgument_t disconnect = (NoArgument_t)Export("DisConnectPopServer");
  FreeHostString_t freeText = (FreeHostString_t)Export("FreeHostString");
  HostStringByteLen_t byteLen = (HostStringByteLen_t)Export("HostStringByteLen");

  Check(connect(0, pop, user, password) == 1, "ConnectPopServer");
  Check(count() == 3, "RecvPopCount is 3");

  /* The mails sent with SendSmtpMail have encoded subjects; the file's
   * keeps its Shift_JIS bytes. (The mailbox's order is the server's.) */
  int32_t mailNumber = 0, multipartNumber = 0, fileNumber = 0;
  for (int32_t number = 1; number <= 3; ++number) {
    char* text = subject(number);
    if (strcmp(text, kFileSubject) == 0) fileNumber = number;
    else if (_strnicmp(text, "=?ISO-2022-JP?", 14) != 0) Fail("unexpected subject", text);
    /* A result is a BSTR: the system's length of it is the library's. */
    Check(SysStringByteLen((BSTR)text) == byteLen(text), "HostStringByteLen is SysStringByteLen");
    freeText(text);
    if (number == fileNumber) continue;
    /* The text mail gives its body; the multipart one what precedes its
     * first part. */
    text = mail(number);
    if (strstr(text, "本文です。") != NULL) {
      if (strstr(text, "二行目：表示") == NULL) Fail("RecvPopMail text", text);
      mailNumber = number;
    } else {
      multipartNumber = number;
    }
    /* The host may free it the way VB does. */
    SysFreeString((BSTR)text);
  }
  if (mailNumber == 0 || multipartNumber == 0 || fileNumber == 0) {
    Fail("the three mails are not in the mailbox", NULL);
    disconnect();
    return 0;
  }

  /* A multipart mail's attachment is not stored. */
  char* text = mailFile(multipartNumber);
  Check(byteLen(text) == 0, "RecvPopMailFile of a multipart mail is empty");
  freeText(text);

  char* stored = mailFile(fileNumber);
  DWORD storedSize = 0, sentSize = 0;
  char* storedBytes = ReadFileBytes(stored, &storedSize);
  char* sentBytes = ReadFileBytes(file, &sentSize);
  if (storedBytes == NULL) Fail("RecvPopMailFile gave no readable file", stored);
  else if (sentBytes == NULL) Fail("cannot read the file sent", file);
  else if (storedSize != sentSize || memcmp(storedBytes, sentBytes, sentSize) != 0) Fail("stored file differs", stored);
  if (strstr(stored, "\\MAIL_TEMP\\") == NULL || strchr(stored, '/') != NULL) Fail("stored path", stored);
  printf("stored %s\n", stored);
  free(storedBytes);
  free(sentBytes);
  freeText(stored);

  Check(remove(mailNumber) == 1, "DelPopMail");
  Check(disconnect() == 1, "DisConnectPopServer");
  CheckHeard("ログイン[");
  char line[64];
  snprintf(line, sizeof line, "添付ファイルがありませんでした No.%d", (int)multipartNumber);
  CheckHeard(line);
  CheckHeard("終了...");
  return 0;
}

/* The arguments as code page 932 text: the C runtime's argv would be in
 * the ANSI code page, which need not be 932. */
static char** Cp932Arguments(int* argc) {
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), argc);
  if (wide == NULL) exit(99);
  char** argv = (char**)calloc((size_t)*argc + 1, sizeof(char*));
  for (int i = 0; i < *argc; ++i) {
    const int size = WideCharToMultiByte(932, 0, wide[i], -1, NULL, 0, NULL, NULL);
    argv[i] = (char*)malloc((size_t)size);
    WideCharToMultiByte(932, 0, wide[i], -1, argv[i], size, NULL, NULL);
  }
  LocalFree(wide);
  return argv;
}

int main(void) {
  int argc = 0;
  char** argv = Cp932Arguments(&argc);
  if (argc < 3) {
    fprintf(stderr, "usage: %s DLL send|receive ...\n", argv[0]);
    return 99;
  }
  wchar_t dllPath[1024];
  MultiByteToWideChar(932, 0, argv[1], -1, dllPath, 1024);
  g_dll = LoadLibraryW(dllPath);
  if (g_dll == NULL) {
    printf("FAILED: LoadLibrary %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 100;
  }
  SetStatusListener_t setListener = (SetStatusListener_t)Export("SetStatusListener");
  setListener(OnStatus, g_status);

  int usage = 99;
  if (strcmp(argv[2], "send") == 0) usage = Send(argc, argv);
  else if (strcmp(argv[2], "receive") == 0) usage = Receive(argc, argv);
  if (usage != 0) {
    fprintf(stderr, "usage: %s DLL send SMTP POP USER PASSWORD ATTACHMENT FILE | receive POP USER PASSWORD ATTACHMENT FILE\n",
            argv[0]);
    return 99;
  }
  setListener(NULL, NULL);
  Check(g_statusContextOk, "the listener's context came back");
  CheckActivityLog();
  fputs(g_status, stdout);
  FreeLibrary(g_dll);
  return g_failures;
}
