// The Windows dialer: the Remote Access Service's default phone book and its
// dial, waited for while the thread's messages are served. The records are passed with the sizes of their oldest
// layouts (264, 1052 and 1768 bytes), which every version of the service
// accepts; the leading fields of today's records are laid out the same.
#include "platform/win32/WindowsApi.h"

#include <ras.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Dialer.h"
#include "platform/MessageLoop.h"

namespace Platform {

namespace {

constexpr DWORD kEntryNameSize = 264;
constexpr DWORD kDialParamsSize = 1052;
constexpr DWORD kEntrySize = 1768;
constexpr DWORD kErrorTextSize = 1024;

// One record of the oldest RASENTRYNAME layout: the stride of the buffer
// RasEnumEntriesA fills.
struct OldEntryName {
  DWORD dwSize;
  CHAR szEntryName[RAS_MaxEntryName + 1];
};
static_assert(sizeof(OldEntryName) == kEntryNameSize);
static_assert(sizeof(RASDIALPARAMSA) >= kDialParamsSize && sizeof(RASENTRYA) >= kEntrySize);

template <size_t N>
void CopyField(CHAR (&field)[N], const std::string& value) {
  const size_t n = value.size() < N - 1 ? value.size() : N - 1;
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

template <size_t N>
std::string FieldText(const CHAR (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

void Wipe(void* data, size_t size) { SecureZeroMemory(data, size); }

// The dial under way (one at a time: the dial runs on the job's thread).
// The service tells its progress on a thread of its own, also after the
// wait has ended: the event lives as long as the process.
HANDLE g_hDialDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
volatile LONG g_nDialError = 0;

VOID WINAPI OnDialEvent(HRASCONN, UINT, RASCONNSTATE state, DWORD dwError, DWORD) {
  if (dwError != 0 || state == RASCS_Connected || state == RASCS_Disconnected) {
    ::InterlockedExchange(&g_nDialError, static_cast<LONG>(dwError != 0 ? dwError : (state == RASCS_Connected ? 0 : 1)));
    if (g_hDialDone != nullptr) ::SetEvent(g_hDialDone);
  }
}

// The service's error for a dial the user called off.
constexpr DWORD kUserDisconnection = 631;

// Waits for the dial's end, serving the thread's messages meanwhile; a
// cancel requested by one of them ends the wait (the connection is hung up
// at the close, as after any failed dial).
DWORD WaitForDial(HANDLE done, const CWaitCancel* pCancel) {
  for (;;) {
    const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) return static_cast<DWORD>(g_nDialError);
    if (woken != WAIT_OBJECT_0 + 1) return static_cast<DWORD>(ERROR_INVALID_HANDLE);
    DispatchPendingMessages();
    if (pCancel != nullptr && pCancel->Requested()) return kUserDisconnection;
  }
}

class CRasConnection final : public IDialConnection {
 public:
  CRasConnection(HRASCONN handle, DWORD error) : m_hConnection(handle), m_nError(error) {}

  int HangUp() override { return m_hConnection == nullptr ? 0 : static_cast<int>(RasHangUpA(m_hConnection)); }

  std::string ErrorText() const override {
    char text[kErrorTextSize] = {};
    if (RasGetErrorStringA(m_nError, text, sizeof text) == 0 && text[0] != '\0')
      return CodePageToCp932(GetACP(), std::string_view(text, strnlen(text, sizeof text)));
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "ダイアル失敗(エラー %lu)", static_cast<unsigned long>(m_nError));
    return fallback;
  }

 private:
  HRASCONN m_hConnection;
  DWORD m_nError;
};

class CRasDialer final : public IDialer {
 public:
  void SetCancel(const CWaitCancel* pCancel) override { m_pCancel = pCancel; }
  ~CRasDialer() override { Wipe(&m_stored, sizeof m_stored); }

  std::vector<std::string> ListEntries() override {
    // First ask for the size with room for one record, then read them all.
    OldEntryName probe{};
    probe.dwSize = kEntryNameSize;
    DWORD bytes = kEntryNameSize;
    DWORD count = 0;
    RasEnumEntriesA(nullptr, nullptr, reinterpret_cast<LPRASENTRYNAMEA>(&probe), &bytes, &count);
    const size_t records = bytes / kEntryNameSize;
    if (records == 0) return {};
    std::vector<OldEntryName> buffer(records);
    buffer[0].dwSize = kEntryNameSize;
    bytes = static_cast<DWORD>(records * kEntryNameSize);
    count = 0;
    RasEnumEntriesA(nullptr, nullptr, reinterpret_cast<LPRASENTRYNAMEA>(buffer.data()), &bytes, &count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count && i < records; ++i) names.push_back(FieldText(buffer[i].szEntryName));
    return names;
  }

  int ReadDialParams(const std::string& entryName, RasDialParams& params) override {
    Wipe(&m_stored, sizeof m_stored);
    m_bStoredValid = false;
    RASDIALPARAMSA& stored = m_stored;
    stored.dwSize = kDialParamsSize;
    CopyField(stored.szEntryName, entryName);
    BOOL hasPassword = FALSE;
    const DWORD error = RasGetEntryDialParamsA(nullptr, &stored, &hasPassword);
    if (error != 0) return static_cast<int>(error);
    params.strUserName = FieldText(stored.szUserName);
    params.strPassword = FieldText(stored.szPassword);
    params.strDomain = FieldText(stored.szDomain);
    m_bStoredValid = true;
    return 0;
  }

  int ReadEntryProperties(const std::string& entryName, RasEntryProperties& properties) override {
    RASENTRYA entry{};
    entry.dwSize = kEntrySize;
    DWORD size = kEntrySize;
    const DWORD error = RasGetEntryPropertiesA(nullptr, entryName.c_str(), &entry, &size, nullptr, nullptr);
    if (error != 0) return static_cast<int>(error);
    properties.strLocalPhoneNumber = FieldText(entry.szLocalPhoneNumber);
    return 0;
  }

  int Dial(const RasDialParams& params, const RasEntryProperties&,
           std::unique_ptr<IDialConnection>& connection) override {
    // The record as the phone book gave it (with the fields the portable
    // parameters do not carry, such as the call-back number), the entry
    // and the number to dial put in.
    RASDIALPARAMSA dial{};
    if (m_bStoredValid && FieldText(m_stored.szEntryName) == params.strEntryName) dial = m_stored;
    dial.dwSize = kDialParamsSize;
    CopyField(dial.szEntryName, params.strEntryName);
    CopyField(dial.szPhoneNumber, params.strPhoneNumber);
    CopyField(dial.szUserName, params.strUserName);
    CopyField(dial.szPassword, params.strPassword);
    CopyField(dial.szDomain, params.strDomain);
    HRASCONN handle = nullptr;
    // With a notifier the call returns at once and the service dials on;
    // without the event it is the synchronous call.
    ::InterlockedExchange(&g_nDialError, 0);
    if (g_hDialDone != nullptr) ::ResetEvent(g_hDialDone);
    DWORD error = g_hDialDone == nullptr
                      ? RasDialA(nullptr, nullptr, &dial, 0, nullptr, &handle)
                      : RasDialA(nullptr, nullptr, &dial, 1, reinterpret_cast<LPVOID>(&OnDialEvent), &handle);
    if (g_hDialDone != nullptr && error == 0) error = WaitForDial(g_hDialDone, m_pCancel);
    Wipe(&dial, sizeof dial);
    Wipe(&m_stored, sizeof m_stored);
    m_bStoredValid = false;
    if (handle != nullptr || error != 0) connection = std::make_unique<CRasConnection>(handle, error);
    return static_cast<int>(error);
  }

 private:
  const CWaitCancel* m_pCancel = nullptr;
  RASDIALPARAMSA m_stored{};
  bool m_bStoredValid = false;
};

}  // namespace

IDialer& SystemDialer() {
  static CRasDialer s_dialer;
  return s_dialer;
}

}  // namespace Platform
