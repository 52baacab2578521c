/* A stand-in for the Remote Access Service's rasapi32.dll, for dialling under Wine (which cannot dial): a phone
 * book of one entry, a dial that returns at once and completes from a thread of its own after about 2 s, telling
 * the notifier its states as the service does, and a log of the calls it took.
 *   TARVEX_FAKE_RAS_ENTRY  the entry's name (default "Office"); the entry "NoAnswer" dials but is never answered
 *   TARVEX_FAKE_RAS_LOG    a file that gets one line per call */
#include <windows.h>
#include <ras.h>
#include <raserror.h>

#include <stdio.h>
#include <string.h>

#define FAKE_PHONE_NUMBER "0312345678"
#define FAKE_USER "dialuser"
#define FAKE_PASSWORD "dialpass"
#define FAKE_ERROR_NO_ANSWER 678
#define FAKE_STEP_MS 250

static CRITICAL_SECTION g_lock;

static void EntryName(char* name, DWORD size) {
  DWORD n = GetEnvironmentVariableA("TARVEX_FAKE_RAS_ENTRY", name, size);
  if (n == 0 || n >= size) lstrcpynA(name, "Office", (int)size);
}

static void Record(const char* format, const char* text) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TARVEX_FAKE_RAS_LOG", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  EnterCriticalSection(&g_lock);
  FILE* file = fopen(path, "ab");
  if (file != NULL) {
    fprintf(file, format, text != NULL ? text : "");
    fputc('\n', file);
    fclose(file);
  }
  LeaveCriticalSection(&g_lock);
}

/* One dial under way; its handle is the HRASCONN. */
typedef struct FakeConnection {
  HANDLE hHangUp;
  HANDLE hThread;
  RASDIALFUNC1 notifier;
  BOOL bAnswered;
} FakeConnection;

static DWORD WINAPI DialThread(LPVOID parameter) {
  FakeConnection* connection = (FakeConnection*)parameter;
  static const RASCONNSTATE steps[] = {RASCS_OpenPort,         RASCS_PortOpened,          RASCS_ConnectDevice,
                                       RASCS_DeviceConnected,  RASCS_AllDevicesConnected, RASCS_Authenticate,
                                       RASCS_Authenticated};
  const HRASCONN handle = (HRASCONN)connection;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    /* A hang-up ends the dial: nothing more is told. */
    if (WaitForSingleObject(connection->hHangUp, FAKE_STEP_MS) == WAIT_OBJECT_0) return 0;
    if (!connection->bAnswered && steps[i] == RASCS_DeviceConnected) {
      Record("dial failed", NULL);
      connection->notifier(handle, WM_RASDIALEVENT, RASCS_ConnectDevice, FAKE_ERROR_NO_ANSWER, 0);
      return 0;
    }
    connection->notifier(handle, WM_RASDIALEVENT, steps[i], 0, 0);
  }
  if (WaitForSingleObject(connection->hHangUp, FAKE_STEP_MS) == WAIT_OBJECT_0) return 0;
  Record("dial connected", NULL);
  connection->notifier(handle, WM_RASDIALEVENT, RASCS_Connected, 0, 0);
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
  return TRUE;
}

DWORD APIENTRY RasEnumEntriesA(LPCSTR reserved, LPCSTR phoneBook, LPRASENTRYNAMEA entries, LPDWORD bytes,
                               LPDWORD count) {
  (void)reserved;
  (void)phoneBook;
  Record("RasEnumEntriesA", NULL);
  if (bytes == NULL || count == NULL || entries == NULL || entries->dwSize < sizeof(DWORD) + RAS_MaxEntryName + 1)
    return ERROR_INVALID_SIZE;
  const DWORD needed = entries->dwSize;
  *count = 1;
  if (*bytes < needed) {
    *bytes = needed;
    return ERROR_BUFFER_TOO_SMALL;
  }
  *bytes = needed;
  EntryName(entries->szEntryName, RAS_MaxEntryName + 1);
  return 0;
}

DWORD APIENTRY RasGetEntryDialParamsA(LPCSTR phoneBook, LPRASDIALPARAMSA params, LPBOOL hasPassword) {
  (void)phoneBook;
  char name[RAS_MaxEntryName + 1];
  EntryName(name, sizeof name);
  if (params == NULL || hasPassword == NULL || params->dwSize < 1052) return ERROR_INVALID_SIZE;
  Record("RasGetEntryDialParamsA %s", params->szEntryName);
  if (strcmp(params->szEntryName, name) != 0) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  lstrcpynA(params->szUserName, FAKE_USER, sizeof params->szUserName);
  lstrcpynA(params->szPassword, FAKE_PASSWORD, sizeof params->szPassword);
  params->szDomain[0] = '\0';
  *hasPassword = TRUE;
  return 0;
}

DWORD APIENTRY RasGetEntryPropertiesA(LPCSTR phoneBook, LPCSTR entryName, LPRASENTRYA entry, LPDWORD size,
                                      LPBYTE deviceInfo, LPDWORD deviceInfoSize) {
  (void)phoneBook;
  (void)deviceInfo;
  (void)deviceInfoSize;
  char name[RAS_MaxEntryName + 1];
  EntryName(name, sizeof name);
  Record("RasGetEntryPropertiesA %s", entryName);
  if (entryName == NULL || strcmp(entryName, name) != 0) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  if (entry == NULL || size == NULL || *size < 1768 || entry->dwSize < 1768) return ERROR_INVALID_SIZE;
  lstrcpynA(entry->szLocalPhoneNumber, FAKE_PHONE_NUMBER, sizeof entry->szLocalPhoneNumber);
  return 0;
}

DWORD APIENTRY RasDialA(LPRASDIALEXTENSIONS extensions, LPCSTR phoneBook, LPRASDIALPARAMSA params,
                        DWORD notifierType, LPVOID notifier, LPHRASCONN connectionOut) {
  (void)extensions;
  (void)phoneBook;
  if (params == NULL || connectionOut == NULL || params->dwSize < 1052) return ERROR_INVALID_SIZE;
  char line[512];
  snprintf(line, sizeof line, "%s %s %s %s", params->szEntryName, params->szPhoneNumber, params->szUserName,
           strcmp(params->szPassword, FAKE_PASSWORD) == 0 ? "password" : "no-password");
  Record("RasDialA %s", line);
  /* Only the asynchronous dial with a RasDialFunc1 is what the library uses. */
  if (notifierType != 1 || notifier == NULL) return ERROR_INVALID_PARAMETER;
  FakeConnection* connection = (FakeConnection*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *connection);
  if (connection == NULL) return ERROR_NOT_ENOUGH_MEMORY;
  connection->notifier = (RASDIALFUNC1)notifier;
  connection->bAnswered = strcmp(params->szEntryName, "NoAnswer") != 0;
  connection->hHangUp = CreateEventA(NULL, TRUE, FALSE, NULL);
  connection->hThread = CreateThread(NULL, 0, &DialThread, connection, 0, NULL);
  *connectionOut = (HRASCONN)connection;
  return 0;
}

DWORD APIENTRY RasHangUpA(HRASCONN handle) {
  Record("RasHangUpA", NULL);
  FakeConnection* connection = (FakeConnection*)handle;
  if (connection == NULL) return ERROR_INVALID_HANDLE;
  /* The dial's thread has ended when the hang-up returns: the notifier is not called afterwards. */
  SetEvent(connection->hHangUp);
  if (connection->hThread != NULL) {
    WaitForSingleObject(connection->hThread, INFINITE);
    CloseHandle(connection->hThread);
  }
  CloseHandle(connection->hHangUp);
  HeapFree(GetProcessHeap(), 0, connection);
  return 0;
}

DWORD APIENTRY RasGetErrorStringA(UINT error, LPSTR text, DWORD size) {
  if (text == NULL || size == 0) return ERROR_INVALID_PARAMETER;
  if (error != FAKE_ERROR_NO_ANSWER) return ERROR_INVALID_PARAMETER;
  lstrcpynA(text, "The remote computer did not respond.", (int)size);
  return 0;
}
