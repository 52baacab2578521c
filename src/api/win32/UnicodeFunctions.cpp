// The W exports of Unicode hosts (Windows): UTF-16 texts in, each export run as a Unicode call, UTF-16 BSTRs out.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/ExportFrame.h"
#include "api/HostListeners.h"
#include "api/UnicodeCall.h"
#include "common/Secret.h"
#include "platform/HostString.h"
#include "platform/WideHostString.h"
#include "tarvex.h"

namespace {

// The casts between wchar_t and char16_t below reinterpret pointers in place, so both must be 16
// bits wide; a platform with a 32-bit wchar_t stops here at compile time.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");

// A null argument becomes an empty view, so the narrow exports receive "" for it and cannot tell
// the two apart.
std::u16string_view Utf16Argument(const wchar_t* text) {
  if (text == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

// A text argument as library text (what code page 932 lacks as escapes).
std::string Argument(const wchar_t* text) { return Platform::Utf16ToLibraryText(Utf16Argument(text)); }

// A password as library text, NUL-terminated in a secret: converted where
// it stays, wiped when done.
class CSecretArgument {
 public:
  explicit CSecretArgument(const wchar_t* text) {
    const std::u16string_view wide = Utf16Argument(text);
    // Reserves the worst case up front, so the conversion writes straight into the secret with no
    // intermediate string; the extra byte holds the NUL, even when the text is empty.
    char* out = m_secret.AppendSpace(wide.size() * Platform::kMaxLibraryBytesPerUtf16Unit + 1);
    const size_t written = Platform::WriteUtf16AsLibraryText(wide, out);
    out[written] = '\0';
    // The committed length counts the NUL, which lets Text() hand out View().data() as a C string.
    m_secret.Commit(written + 1);
  }
  const char* Text() const { return m_secret.View().data(); }

 private:
  Common::CSecret m_secret;
};

// The narrow export's host string as one of UTF-16; the narrow one freed.
wchar_t* WideResult(char* narrow) {
  // Takes ownership of 'narrow'. A null result stays null and is not turned into an empty string.
  if (narrow == nullptr) return nullptr;
  wchar_t* wide = nullptr;
  // A throwing conversion is caught here so that the narrow string is still freed below.
  try {
    const std::string_view text(narrow, Platform::HostStringByteLen(narrow));
    wide = reinterpret_cast<wchar_t*>(Platform::AllocWideHostString(Platform::LibraryTextToUtf16(text)));
  } catch (...) {
    wide = nullptr;
  }
  Platform::FreeHostString(narrow);
  if (wide != nullptr) return wide;
  // Not even an empty result could be made: what a failed call gives.
  try {
    return reinterpret_cast<wchar_t*>(Platform::AllocWideHostString({}));
  } catch (...) {
    return nullptr;
  }
}

// Runs 'call' as a Unicode call; an exception on the way (the arguments'
// conversion) gives 'failed', as a refused call would.
template <typename Result, typename Call>
Result RunUnicode(Result failed, Call&& call) {
  // The scope object is destroyed before the handler runs, so the thread's Unicode mark is
  // restored on failure too. Catching everything also keeps exceptions from crossing the C
  // interface.
  try {
    const CUnicodeCall unicode;
    return call();
  } catch (...) {
    return failed;
  }
}

wchar_t* RunText(char* (TARVEX_CALL* exported)(int32_t), int32_t number) {
  // WideResult runs inside the Unicode call as well, so the escapes the export left in its text
  // are still there to be converted.
  return RunUnicode<wchar_t*>(nullptr, [&] { return WideResult(exported(number)); });
}

// Listener and context belong together: SetStatusListenerW writes both, and
// ForwardStatusLineAsUtf16 passes the context back untouched.
TarvexStatusListenerW g_wideStatusListener = nullptr;
void* g_wideStatusContext = nullptr;

void ForwardStatusLineAsUtf16(const char* line) {
  // Copied once, so the null test and the call use the same pointer.
  const TarvexStatusListenerW listener = g_wideStatusListener;
  if (listener == nullptr) return;
  // The UTF-16 text lives only until the listener returns; a listener that wants to keep the line
  // must copy it.
  const std::u16string wide = Platform::LibraryTextToUtf16(line);
  listener(reinterpret_cast<const wchar_t*>(wide.c_str()), g_wideStatusContext);
}

}  // namespace

extern "C" {

TARVEX_API int32_t ConnectPopServerW(int32_t dialUp, const wchar_t* host, const wchar_t* user,
                                     const wchar_t* password) {
  return RunUnicode<int32_t>(0, [&] {
    const CSecretArgument secret(password);
    // The temporary strings last until the end of this full expression, so their c_str() pointers
    // stay valid throughout the call.
    return ConnectPopServer(dialUp, Argument(host).c_str(), Argument(user).c_str(), secret.Text());
  });
}

TARVEX_API wchar_t* RecvPopSubjectW(int32_t number) { return RunText(&RecvPopSubject, number); }
TARVEX_API wchar_t* RecvPopMailW(int32_t number) { return RunText(&RecvPopMail, number); }
TARVEX_API wchar_t* RecvPopMailFileW(int32_t number) { return RunText(&RecvPopMailFile, number); }
TARVEX_API wchar_t* RecvPopSubjectTextW(int32_t number) { return RunText(&RecvPopSubjectText, number); }
TARVEX_API wchar_t* RecvPopMailTextW(int32_t number) { return RunText(&RecvPopMailText, number); }
TARVEX_API wchar_t* RecvPopMailFilesW(int32_t number) { return RunText(&RecvPopMailFiles, number); }
TARVEX_API wchar_t* RecvPopUidlW(int32_t number) { return RunText(&RecvPopUidl, number); }

TARVEX_API int32_t ConnectSmtpServerW(int32_t dialUp, const wchar_t* host) {
  return RunUnicode<int32_t>(0, [&] { return ConnectSmtpServer(dialUp, Argument(host).c_str()); });
}

TARVEX_API int32_t SendSmtpMailW(const wchar_t* sender, const wchar_t* recipient, const wchar_t* subject,
                                 const wchar_t* body, const wchar_t* attachmentPath) {
  return RunUnicode<int32_t>(0, [&] {
    // A null attachmentPath arrives as "", like every other null text here.
    return SendSmtpMail(Argument(sender).c_str(), Argument(recipient).c_str(), Argument(subject).c_str(),
                        Argument(body).c_str(), Argument(attachmentPath).c_str());
  });
}

TARVEX_API int32_t SendSMTPMailFileW(int32_t dialUp, const wchar_t* smtpHost, const wchar_t* sender,
                                     const wchar_t* recipient, const wchar_t* popHost, const wchar_t* popUser,
                                     const wchar_t* popPassword, const wchar_t* subject, const wchar_t* filePath) {
  return RunUnicode<int32_t>(0, [&] {
    const CSecretArgument secret(popPassword);
    return SendSMTPMailFile(dialUp, Argument(smtpHost).c_str(), Argument(sender).c_str(),
                            Argument(recipient).c_str(), Argument(popHost).c_str(), Argument(popUser).c_str(),
                            secret.Text(), Argument(subject).c_str(), Argument(filePath).c_str());
  });
}

TARVEX_API void SetSmtpCredentialsW(const wchar_t* user, const wchar_t* password) {
  // RunUnicode has to return a value, so a dummy int is used and dropped. If a conversion throws,
  // SetSmtpCredentials is not reached and the host gets no sign of it.
  RunUnicode<int>(0, [&] {
    const CSecretArgument secret(password);
    SetSmtpCredentials(Argument(user).c_str(), secret.Text());
    return 0;
  });
}

TARVEX_API void SetOAuth2TokenW(const wchar_t* token) {
  RunUnicode<int>(0, [&] {
    // The token is held like a password, in a wiped buffer.
    const CSecretArgument secret(token);
    SetOAuth2Token(secret.Text());
    return 0;
  });
}

TARVEX_API void SetStatusListenerW(TarvexStatusListenerW listener, void* context) {
  // There is no text to convert, so this enters ExportFrame directly instead of through
  // RunUnicode.
  ExportFrame::Run(ExportRole::kSetting, "SetStatusListenerW", [&](CExportRun&) {
    g_wideStatusListener = listener;
    g_wideStatusContext = context;
    // A null listener removes the forwarder too. The callback is updated last, once listener,
    // context and forwarder are all in place.
    g_pfnWideStatusForwarder = listener != nullptr ? &ForwardStatusLineAsUtf16 : nullptr;
    UpdateStatusListenerCallback();
  });
}

TARVEX_API int32_t SetBaseFolderW(const wchar_t* path) {
  // Characters outside code page 932 go into the folder path as escapes; 0 is returned if the
  // conversion throws.
  return RunUnicode<int32_t>(0, [&] { return SetBaseFolder(Argument(path).c_str()); });
}

}  // extern "C"
