// The TLS session over Schannel (SSPI), as a byte pump like the POSIX one:
// the records go in and out through buffers the caller's channel moves.
// Schannel validates nothing itself (manual validation): the chain is built
// with the system's authorities plus those of TARVEX_CA_FILE, and the name
// and dates are checked here, so that each refusal has its own reason.
#include "platform/TlsSession.h"

#include "platform/win32/CertificateHost.h"
#include "platform/win32/WindowsApi.h"

#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS
// clang-format off
#include <subauth.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <vector>

namespace Platform {
namespace {

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION | ISC_REQ_USE_SUPPLIED_CREDS;

constexpr DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

constexpr DWORD kAcceptedProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;

// Chain states that say nothing against the certificate: no revocation
// was asked for, and the dates are judged below on their own.
constexpr DWORD kIgnoredChainErrors = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED |
                                      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

TlsFailure FailureOfStatus(SECURITY_STATUS status) {
  switch (status) {
    case SEC_E_UNTRUSTED_ROOT:
    case static_cast<SECURITY_STATUS>(CERT_E_UNTRUSTEDROOT):
    case static_cast<SECURITY_STATUS>(CERT_E_CHAINING):
      return TlsFailure::kUntrusted;
    case SEC_E_WRONG_PRINCIPAL:
    case static_cast<SECURITY_STATUS>(CERT_E_CN_NO_MATCH):
      return TlsFailure::kHostName;
    case SEC_E_CERT_EXPIRED:
    case static_cast<SECURITY_STATUS>(CERT_E_EXPIRED):
      return TlsFailure::kExpired;
    default:
      return TlsFailure::kHandshake;
  }
}

// A certificate store closed with its owner.
class CStore {
 public:
  CStore() = default;
  explicit CStore(HCERTSTORE hStore) : m_hStore(hStore) {}
  CStore(const CStore&) = delete;
  CStore& operator=(const CStore&) = delete;
  ~CStore() {
    if (m_hStore != nullptr) ::CertCloseStore(m_hStore, 0);
  }
  HCERTSTORE Get() const { return m_hStore; }

 private:
  HCERTSTORE m_hStore = nullptr;
};

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  ::CloseHandle(file);
  return ok;
}

// The authorities of a PEM file (every "CERTIFICATE" block) in a memory
// store; null when the file cannot be read or holds none, or a block does
// not decode.
HCERTSTORE LoadAuthorityFile(const std::wstring& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return nullptr;
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (store == nullptr) return nullptr;
  static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
  static const char kEnd[] = "-----END CERTIFICATE-----";
  size_t count = 0;
  bool ok = true;
  for (size_t at = text.find(kBegin); ok && at != std::string::npos; at = text.find(kBegin, at)) {
    const size_t end = text.find(kEnd, at);
    if (end == std::string::npos) {
      ok = false;
      break;
    }
    const size_t blockEnd = end + sizeof kEnd - 1;
    const DWORD blockSize = static_cast<DWORD>(blockEnd - at);
    DWORD size = 0;
    ok = ::CryptStringToBinaryA(text.data() + at, blockSize, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                nullptr) != FALSE;
    std::vector<BYTE> der(size);
    ok = ok && ::CryptStringToBinaryA(text.data() + at, blockSize, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                      nullptr, nullptr) != FALSE;
    ok = ok && ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                                  nullptr) != FALSE;
    ++count;
    at = blockEnd;
  }
  if (!ok || count == 0) {
    ::CertCloseStore(store, 0);
    return nullptr;
  }
  return store;
}

bool StoreHolds(HCERTSTORE store, PCCERT_CONTEXT cert) {
  PCCERT_CONTEXT candidate = nullptr;
  while ((candidate = ::CertEnumCertificatesInStore(store, candidate)) != nullptr) {
    if (candidate->cbCertEncoded == cert->cbCertEncoded &&
        std::memcmp(candidate->pbCertEncoded, cert->pbCertEncoded, cert->cbCertEncoded) == 0) {
      ::CertFreeCertificateContext(candidate);
      return true;
    }
  }
  return false;
}

// ASCII only: a name with anything else matches no host given here.
bool AsciiName(const wchar_t* wide, std::string& name) {
  name.clear();
  for (; wide != nullptr && *wide != L'\0'; ++wide) {
    if (*wide < 0x21 || *wide > 0x7e) return false;
    name.push_back(static_cast<char>(*wide));
  }
  return !name.empty();
}

CCertificateNames NamesOf(PCCERT_CONTEXT cert) {
  CCertificateNames names;
  const CERT_INFO* info = cert->pCertInfo;
  PCERT_EXTENSION extension = ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  CERT_ALT_NAME_INFO* alternatives = nullptr;
  DWORD size = 0;
  if (extension != nullptr &&
      ::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                            CRYPT_DECODE_ALLOC_FLAG, nullptr, &alternatives, &size)) {
    for (DWORD i = 0; i < alternatives->cAltEntry; ++i) {
      const CERT_ALT_NAME_ENTRY& entry = alternatives->rgAltEntry[i];
      std::string name;
      if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
        // Kept even when it is no usable name: its presence rules out
        // the common name.
        names.vecDnsNames.push_back(AsciiName(entry.pwszDNSName, name) ? name : std::string());
      } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
        names.vecAddresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData), entry.IPAddress.cbData);
      }
    }
    ::LocalFree(alternatives);
  }
  wchar_t common[256];
  const DWORD n = ::CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, (void*)szOID_COMMON_NAME, common,
                                       sizeof common / sizeof common[0]);
  std::string name;
  if (n > 1 && AsciiName(common, name)) names.vecCommonNames.push_back(name);
  return names;
}

// The verdict on the server's certificate: a chain to a trusted authority
// (the system's, or one of the file's as the chain's own root), naming the
// host, every certificate in its dates. The order of the checks is
// OpenSSL's, so both builds give the same reason for the same certificate.
TlsFailure VerifyServerCertificate(PCCERT_CONTEXT cert, HCERTSTORE authorities, const std::string& host) {
  CStore extra(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (extra.Get() == nullptr) return TlsFailure::kUntrusted;
  // The intermediates the server sent come with its certificate.
  if (cert->hCertStore != nullptr) ::CertAddStoreToCollection(extra.Get(), cert->hCertStore, 0, 0);
  if (authorities != nullptr) ::CertAddStoreToCollection(extra.Get(), authorities, 0, 0);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!::CertGetCertificateChain(nullptr, cert, nullptr, extra.Get(), &para, 0, nullptr, &chain) || chain == nullptr) {
    return TlsFailure::kUntrusted;
  }
  TlsFailure failure = TlsFailure::kNone;
  const DWORD errors = chain->TrustStatus.dwErrorStatus & ~kIgnoredChainErrors;
  const CERT_SIMPLE_CHAIN* simple = chain->cChain == 1 ? chain->rgpChain[0] : nullptr;
  if (simple == nullptr || simple->cElement == 0) {
    failure = TlsFailure::kUntrusted;
  } else if (errors != 0) {
    // A root that is none of the system's counts when the file gave it.
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    if (errors != CERT_TRUST_IS_UNTRUSTED_ROOT || authorities == nullptr || !StoreHolds(authorities, root)) {
      failure = TlsFailure::kUntrusted;
    }
  }
  if (failure == TlsFailure::kNone && !CertificateNamesHost(NamesOf(cert), host)) failure = TlsFailure::kHostName;
  if (failure == TlsFailure::kNone) {
    bool inDates = (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_TIME_VALID) == 0;
    for (DWORD i = 0; inDates && i < simple->cElement; ++i) {
      inDates = ::CertVerifyTimeValidity(nullptr, simple->rgpElement[i]->pCertContext->pCertInfo) == 0;
    }
    if (!inDates) failure = TlsFailure::kExpired;
  }
  ::CertFreeCertificateChain(chain);
  return failure;
}

bool AcquireCredentials(CredHandle& credentials) {
  TimeStamp expiry;
  // Windows 10 1809 and later take the newer form, which also allows
  // TLS 1.3; older systems know only the older one, up to TLS 1.2.
  TLS_PARAMETERS parameters{};
  parameters.grbitDisabledProtocols = static_cast<DWORD>(~kAcceptedProtocols);
  SCH_CREDENTIALS current{};
  current.dwVersion = SCH_CREDENTIALS_VERSION;
  current.dwFlags = kCredentialFlags;
  current.cTlsParameters = 1;
  current.pTlsParameters = &parameters;
  if (::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &current,
                                  nullptr, nullptr, &credentials, &expiry) == SEC_E_OK) {
    return true;
  }
  SCHANNEL_CRED older{};
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  older.dwFlags = kCredentialFlags;
  return ::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                     &older, nullptr, nullptr, &credentials, &expiry) == SEC_E_OK;
}

class CSchannelSession final : public ITlsSession {
 public:
  CSchannelSession() {
    SecInvalidateHandle(&m_credentials);
    SecInvalidateHandle(&m_context);
  }
  CSchannelSession(const CSchannelSession&) = delete;
  CSchannelSession& operator=(const CSchannelSession&) = delete;

  ~CSchannelSession() override {
    if (m_bContext) ::DeleteSecurityContext(&m_context);
    if (m_bCredentials) ::FreeCredentialsHandle(&m_credentials);
    if (m_hAuthorities != nullptr) ::CertCloseStore(m_hAuthorities, 0);
  }

  TlsFailure Setup(const std::string& host) {
    m_strHost = host;
    std::string address;
    // An address is checked against the certificate's addresses and never
    // sent as the server name.
    if (!ParseIpLiteral(host, address)) m_wstrTarget = Cp932ToWide(host);
    std::wstring caFile;
    if (CaFileSetting(caFile) && !caFile.empty()) {
      m_hAuthorities = LoadAuthorityFile(caFile);
      if (m_hAuthorities == nullptr) return TlsFailure::kCaFile;
    }
    m_bCredentials = AcquireCredentials(m_credentials);
    return m_bCredentials ? TlsFailure::kNone : TlsFailure::kUnavailable;
  }

  TlsStep Handshake() override {
    switch (m_eState) {
      case State::kReady:
      case State::kClosed:
        return TlsStep::kDone;
      case State::kFailed:
        return TlsStep::kFailed;
      case State::kStart:
      case State::kGreeting:
        break;
    }
    for (;;) {
      const bool first = m_eState == State::kStart;
      if (!first && Left() == 0) return TlsStep::kWantRead;
      // What is no TLS record at all fails at once: Schannel would take
      // the first bytes of a plaintext reply for a record's length and
      // wait for the rest of it.
      if (!first && !StartsLikeARecord()) return Fail(TlsFailure::kHandshake);
      SecBuffer in[2] = {{static_cast<unsigned long>(Left()), SECBUFFER_TOKEN, Front()},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
      const SECURITY_STATUS status = Step(first ? nullptr : &inDesc);
      m_eState = State::kGreeting;
      if (status == SEC_E_INCOMPLETE_MESSAGE) return TlsStep::kWantRead;
      if (!first) Consume(in[1]);
      if (status == SEC_I_CONTINUE_NEEDED) {
        if (Left() == 0) return TlsStep::kWantRead;
        continue;
      }
      if (status != SEC_E_OK) return Fail(FailureOfStatus(status));
      return Established();
    }
  }

  std::string& IncomingBuffer() override {
    if (m_nFrom > 0) {
      m_strIncoming.erase(0, m_nFrom);
      m_nFrom = 0;
    }
    return m_strIncoming;
  }

  void TakeOutgoing(std::string& bytes) override {
    bytes.append(m_strOutgoing);
    m_strOutgoing.clear();
  }

  TlsStep ReadPlain(std::string& into, size_t maxBytes) override {
    if (m_eState == State::kFailed) return TlsStep::kFailed;
    const size_t start = into.size();
    const auto room = [&] { return maxBytes == 0 ? SIZE_MAX : maxBytes - (into.size() - start); };
    TakePlain(into, room());
    // Every whole record already here is decrypted now: nothing stays
    // behind to be found only after the next wait.
    if (m_bRenegotiating && m_eState == State::kReady && Left() > 0) Renegotiate();
    while (m_eState == State::kReady && !m_bRenegotiating && room() > 0 && Left() > 0) {
      SecBuffer buffers[4] = {{static_cast<unsigned long>(Left()), SECBUFFER_DATA, Front()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = ::DecryptMessage(&m_context, &desc, 0, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) break;
      if (status != SEC_E_OK && status != SEC_I_CONTEXT_EXPIRED && status != SEC_I_RENEGOTIATE) {
        Fail(TlsFailure::kBroken);
        break;
      }
      const SecBuffer* data = nullptr;
      const SecBuffer* extra = nullptr;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && data == nullptr) data = &buffer;
        if (buffer.BufferType == SECBUFFER_EXTRA && extra == nullptr) extra = &buffer;
      }
      const size_t plainSize = data != nullptr ? data->cbBuffer : 0;
      if (plainSize > 0) {
        const char* plain = static_cast<const char*>(data->pvBuffer);
        const size_t now = std::min(plainSize, room());
        into.append(plain, now);
        m_strPlain.append(plain + now, plainSize - now);
      }
      const size_t extraSize = extra != nullptr ? extra->cbBuffer : 0;
      m_nFrom = m_strIncoming.size() - extraSize;
      // The peer's close_notify: Windows says so; Wine gives a record
      // without data and nothing after it.
      if (status == SEC_I_CONTEXT_EXPIRED || (status == SEC_E_OK && plainSize == 0 && extraSize == 0)) {
        m_eState = State::kClosed;
      } else if (status == SEC_I_RENEGOTIATE) {
        m_bRenegotiating = true;
        Renegotiate();
      }
    }
    if (into.size() > start) return TlsStep::kDone;
    if (m_eState == State::kFailed) return TlsStep::kFailed;
    if (m_eState == State::kClosed && m_strPlain.empty()) return TlsStep::kClosed;
    return TlsStep::kWantRead;
  }

  bool WritePlain(std::string_view data) override {
    if (m_eState != State::kReady) return false;
    while (!data.empty()) {
      const size_t n = std::min<size_t>(data.size(), m_sizes.cbMaximumMessage);
      const size_t at = m_strOutgoing.size();
      m_strOutgoing.resize(at + m_sizes.cbHeader + n + m_sizes.cbTrailer);
      char* record = m_strOutgoing.data() + at;
      std::memcpy(record + m_sizes.cbHeader, data.data(), n);
      SecBuffer buffers[4] = {{m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
                              {static_cast<unsigned long>(n), SECBUFFER_DATA, record + m_sizes.cbHeader},
                              {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + m_sizes.cbHeader + n},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      if (::EncryptMessage(&m_context, 0, &desc, 0) != SEC_E_OK) {
        m_strOutgoing.resize(at);
        Fail(TlsFailure::kBroken);
        return false;
      }
      // The trailer may come out shorter than its room (AES-GCM's is).
      m_strOutgoing.resize(at + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      data.remove_prefix(n);
    }
    return true;
  }

  void Shutdown() override {
    if (m_eState != State::kReady) return;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc desc{SECBUFFER_VERSION, 1, &token};
    if (::ApplyControlToken(&m_context, &desc) == SEC_E_OK) Step(nullptr);
    m_eState = State::kClosed;
  }

  TlsFailure Failure() const override { return m_eFailure; }

 private:
  enum class State { kStart, kGreeting, kReady, kClosed, kFailed };

  static bool CaFileSetting(std::wstring& value) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD n = ::GetEnvironmentVariableW(L"TARVEX_CA_FILE", buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return false;
      if (n < buffer.size()) {
        value.assign(buffer.data(), n);
        return true;
      }
      buffer.resize(n);
    }
  }

  size_t Left() const { return m_strIncoming.size() - m_nFrom; }

  // A record begins with its type (change_cipher_spec, alert, handshake,
  // application data) and the major version 3; Schannel takes the greeting
  // record by record, so the input always starts with a record's header.
  bool StartsLikeARecord() const {
    const auto type = static_cast<unsigned char>(m_strIncoming[m_nFrom]);
    if (type < 20 || type > 23) return false;
    return Left() < 2 || static_cast<unsigned char>(m_strIncoming[m_nFrom + 1]) == 3;
  }
  char* Front() { return m_strIncoming.data() + m_nFrom; }

  // What Schannel left unread of the input is at its end.
  void Consume(const SecBuffer& second) {
    const size_t extra = second.BufferType == SECBUFFER_EXTRA ? second.cbBuffer : 0;
    m_nFrom = m_strIncoming.size() - std::min(extra, Left());
  }

  // One call of the greeting (or of the close, with no input); what it
  // gives to send is queued.
  SECURITY_STATUS Step(SecBufferDesc* input) {
    SecBuffer out[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 2, out};
    unsigned long attributes = 0;
    wchar_t* target = m_wstrTarget.empty() ? nullptr : m_wstrTarget.data();
    const SECURITY_STATUS status =
        ::InitializeSecurityContextW(&m_credentials, m_bContext ? &m_context : nullptr, target, kContextFlags, 0, 0,
                                     input, 0, &m_context, &outDesc, &attributes, nullptr);
    m_bContext = SecIsValidHandle(&m_context);
    for (SecBuffer& buffer : out) {
      if (buffer.pvBuffer == nullptr) continue;
      // An alert that goes with a failure is sent as well.
      if (buffer.BufferType == SECBUFFER_TOKEN || buffer.BufferType == SECBUFFER_ALERT) {
        m_strOutgoing.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
      ::FreeContextBuffer(buffer.pvBuffer);
    }
    return status;
  }

  TlsStep Established() {
    SecPkgContext_ConnectionInfo info{};
    if (::QueryContextAttributesW(&m_context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK ||
        (info.dwProtocol & kAcceptedProtocols) == 0) {
      return Fail(TlsFailure::kHandshake);
    }
    if (::QueryContextAttributesW(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK ||
        m_sizes.cbMaximumMessage == 0) {
      return Fail(TlsFailure::kHandshake);
    }
    PCCERT_CONTEXT cert = nullptr;
    if (::QueryContextAttributesW(&m_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK || cert == nullptr) {
      return Fail(TlsFailure::kUntrusted);
    }
    const TlsFailure failure = VerifyServerCertificate(cert, m_hAuthorities, m_strHost);
    ::CertFreeCertificateContext(cert);
    if (failure != TlsFailure::kNone) return Fail(failure);
    m_eState = State::kReady;
    return TlsStep::kDone;
  }

  // A peer's request for a new greeting. What TLS 1.3 sends after the
  // greeting (tickets, key updates) is taken; a whole new greeting, which
  // would bring a certificate checked by no one, is refused. False while
  // its message has not arrived whole, or when it was refused.
  bool Renegotiate() {
    SecBuffer in[2] = {{static_cast<unsigned long>(Left()), SECBUFFER_TOKEN, Front()}, {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    const size_t queued = m_strOutgoing.size();
    const bool bNothingGiven = Left() == 0;
    const SECURITY_STATUS status = Step(&inDesc);
    // Only a message begun in what came with the request is waited for;
    // with nothing to take, Schannel wants a new greeting from the peer.
    if (status == SEC_E_INCOMPLETE_MESSAGE && !bNothingGiven) return false;
    Consume(in[1]);
    if (status == SEC_E_OK) {
      m_bRenegotiating = false;
      return true;
    }
    m_strOutgoing.resize(queued);
    Fail(TlsFailure::kBroken);
    return false;
  }

  void TakePlain(std::string& into, size_t room) {
    const size_t n = std::min(room, m_strPlain.size());
    into.append(m_strPlain, 0, n);
    m_strPlain.erase(0, n);
  }

  TlsStep Fail(TlsFailure failure) {
    if (m_eFailure == TlsFailure::kNone) m_eFailure = failure;
    m_eState = State::kFailed;
    return TlsStep::kFailed;
  }

  std::string m_strHost;
  std::wstring m_wstrTarget;
  HCERTSTORE m_hAuthorities = nullptr;
  CredHandle m_credentials{};
  bool m_bCredentials = false;
  CtxtHandle m_context{};
  bool m_bContext = false;
  SecPkgContext_StreamSizes m_sizes{};
  State m_eState = State::kStart;
  bool m_bRenegotiating = false;
  TlsFailure m_eFailure = TlsFailure::kNone;
  // Received records from m_nFrom on; the part before was consumed.
  std::string m_strIncoming;
  size_t m_nFrom = 0;
  std::string m_strOutgoing;
  // Decrypted bytes that did not fit the last read.
  std::string m_strPlain;
};

}  // namespace

std::unique_ptr<ITlsSession> CreateTlsClientSession(const std::string& host, TlsFailure& failure) {
  auto session = std::make_unique<CSchannelSession>();
  failure = session->Setup(host);
  if (failure != TlsFailure::kNone) return nullptr;
  return session;
}

}  // namespace Platform
