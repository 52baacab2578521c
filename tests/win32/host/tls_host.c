/*
 * A Windows host of tarvex.dll that runs the calls its command line names,
 * one after the other, for run_tls_host.py: the mail jobs over the secure
 * schemes and the TLS failures, each call with the status lines heard
 * while it ran.
 *
 *   tls_host DLL CALL ARGS... [CALL ARGS...]...
 *
 * Calls (arguments fixed in number):
 *   pop ADDRESS USER PASSWORD   ConnectPopServer (no dialling)
 *   count | popend              RecvPopCount | DisConnectPopServer
 *   subject N | mail N | file N RecvPopSubject | RecvPopMail | RecvPopMailFile
 *   del N                       DelPopMail
 *   cred USER PASSWORD          SetSmtpCredentials
 *   smtp ADDRESS | smtpend      ConnectSmtpServer | DisConnectSmtpServer
 *   send FROM TO SUBJECT BODY ATTACHMENT         SendSmtpMail
 *   sendfile SMTP FROM TO POP USER PASSWORD SUBJECT FILE   SendSMTPMailFile
 *   env NAME VALUE              sets a variable of the process ("" removes it)
 *
 * For each call it prints "call NAME", every status line as "| LINE" and
 * the result as "= NUMBER" or "= x" and the text's bytes in hex; texts are
 * code page 932 (arguments are taken from the wide command line and made
 * code page 932, whatever the system's code page is).
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void(__stdcall* StatusListener)(const char* line, void* context);
typedef int32_t(__stdcall* Connect_t)(int32_t, const char*, const char*, const char*);
typedef int32_t(__stdcall* NoArgument_t)(void);
typedef int32_t(__stdcall* Numbered_t)(int32_t);
typedef char*(__stdcall* NumberedText_t)(int32_t);
typedef void(__stdcall* Credentials_t)(const char*, const char*);
typedef int32_t(__stdcall* ConnectSmtp_t)(int32_t, const char*);
typedef int32_t(__stdcall* Send_t)(const char*, const char*, const char*, const char*, const char*);
typedef int32_t(__stdcall* SendFile_t)(int32_t, const char*, const char*, const char*, const char*, const char*,
                                       const char*, const char*, const char*);
typedef void(__stdcall* FreeHostString_t)(char*);
typedef uint32_t(__stdcall* HostStringByteLen_t)(const char*);
typedef void(__stdcall* SetStatusListener_t)(StatusListener, void*);

static HMODULE g_dll;

static void __stdcall OnStatus(const char* line, void* context) {
  (void)context;
  printf("| %s\n", line);
}

static void* Export(const char* name) {
  void* function = (void*)GetProcAddress(g_dll, name);
  if (function == NULL) {
    printf("export missing: %s\n", name);
    exit(100);
  }
  return function;
}

static void PrintNumber(int32_t result) { printf("= %d\n", (int)result); }

static void PrintText(char* text) {
  const uint32_t length = ((HostStringByteLen_t)Export("HostStringByteLen"))(text);
  printf("= x");
  for (uint32_t i = 0; i < length; ++i) printf("%02x", (unsigned char)text[i]);
  printf("\n");
  ((FreeHostString_t)Export("FreeHostString"))(text);
}

static char* Narrow(const wchar_t* wide) {
  const int size = WideCharToMultiByte(932, 0, wide, -1, NULL, 0, NULL, NULL);
  char* text = (char*)malloc((size_t)size);
  WideCharToMultiByte(932, 0, wide, -1, text, size, NULL, NULL);
  return text;
}

int main(void) {
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == NULL || argc < 2) return 99;
  char** argv = (char**)calloc((size_t)argc + 1, sizeof(char*));
  for (int i = 0; i < argc; ++i) argv[i] = Narrow(wide[i]);
  g_dll = LoadLibraryW(wide[1]);
  if (g_dll == NULL) {
    printf("LoadLibrary failed: %lu\n", (unsigned long)GetLastError());
    return 100;
  }
  ((SetStatusListener_t)Export("SetStatusListener"))(OnStatus, NULL);
  setvbuf(stdout, NULL, _IONBF, 0);

  for (int i = 2; i < argc;) {
    const char* call = argv[i];
    char** a = argv + i + 1;
    const int left = argc - i - 1;
    int used = -1;
    printf("call %s\n", call);
    if (strcmp(call, "pop") == 0 && left >= 3) {
      PrintNumber(((Connect_t)Export("ConnectPopServer"))(0, a[0], a[1], a[2]));
      used = 3;
    } else if (strcmp(call, "count") == 0) {
      PrintNumber(((NoArgument_t)Export("RecvPopCount"))());
      used = 0;
    } else if (strcmp(call, "popend") == 0) {
      PrintNumber(((NoArgument_t)Export("DisConnectPopServer"))());
      used = 0;
    } else if (strcmp(call, "subject") == 0 && left >= 1) {
      PrintText(((NumberedText_t)Export("RecvPopSubject"))(atoi(a[0])));
      used = 1;
    } else if (strcmp(call, "mail") == 0 && left >= 1) {
      PrintText(((NumberedText_t)Export("RecvPopMail"))(atoi(a[0])));
      used = 1;
    } else if (strcmp(call, "file") == 0 && left >= 1) {
      PrintText(((NumberedText_t)Export("RecvPopMailFile"))(atoi(a[0])));
      used = 1;
    } else if (strcmp(call, "del") == 0 && left >= 1) {
      PrintNumber(((Numbered_t)Export("DelPopMail"))(atoi(a[0])));
      used = 1;
    } else if (strcmp(call, "cred") == 0 && left >= 2) {
      ((Credentials_t)Export("SetSmtpCredentials"))(a[0], a[1]);
      PrintNumber(0);
      used = 2;
    } else if (strcmp(call, "smtp") == 0 && left >= 1) {
      PrintNumber(((ConnectSmtp_t)Export("ConnectSmtpServer"))(0, a[0]));
      used = 1;
    } else if (strcmp(call, "smtpend") == 0) {
      PrintNumber(((NoArgument_t)Export("DisConnectSmtpServer"))());
      used = 0;
    } else if (strcmp(call, "send") == 0 && left >= 5) {
      PrintNumber(((Send_t)Export("SendSmtpMail"))(a[0], a[1], a[2], a[3], a[4]));
      used = 5;
    } else if (strcmp(call, "sendfile") == 0 && left >= 8) {
      PrintNumber(((SendFile_t)Export("SendSMTPMailFile"))(0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
      used = 8;
    } else if (strcmp(call, "env") == 0 && left >= 2) {
      const wchar_t* value = wide[i + 2][0] != L'\0' ? wide[i + 2] : NULL;
      SetEnvironmentVariableW(wide[i + 1], value);
      PrintNumber(0);
      used = 2;
    }
    if (used < 0) {
      printf("unknown call or missing arguments: %s\n", call);
      return 99;
    }
    i += 1 + used;
  }
  ((SetStatusListener_t)Export("SetStatusListener"))(NULL, NULL);
  FreeLibrary(g_dll);
  return 0;
}
