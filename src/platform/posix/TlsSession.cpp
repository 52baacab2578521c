// The TLS session over OpenSSL, with memory buffers on both sides so that
// the caller's channel decides how to wait for the peer.
#include "platform/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

namespace Platform {
namespace {

// The size of one read from the decrypted side when the caller sets no limit.
constexpr size_t kPlainChunk = 16384;

TlsFailure FailureOfVerify(long result) {
  switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TlsFailure::kHostName;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TlsFailure::kExpired;
    default:
      return TlsFailure::kUntrusted;
  }
}

// The client context, made once for each CA file setting (a file changed
// in place is read again when the setting changes): loading the trusted
// authorities is the costly part, and a context is shared safely. The cache
// lives until the process ends and is never destroyed, because OpenSSL's own
// clean-up at exit may already have run before any destructor of ours.
class CContextCache {
 public:
  // A reference to the context for the current TARVEX_CA_FILE (the caller
  // frees it), or null with 'failure' set.
  SSL_CTX* Acquire(TlsFailure& failure) {
    const char* value = std::getenv("TARVEX_CA_FILE");
    const std::string caFile = value != nullptr ? value : "";
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pContext == nullptr || caFile != m_strCaFile) {
      SSL_CTX* context = Make(caFile, failure);
      if (context == nullptr) return nullptr;
      if (m_pContext != nullptr) SSL_CTX_free(m_pContext);
      m_pContext = context;
      m_strCaFile = caFile;
    }
    SSL_CTX_up_ref(m_pContext);
    return m_pContext;
  }

 private:
  static SSL_CTX* Make(const std::string& caFile, TlsFailure& failure) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
      failure = TlsFailure::kUnavailable;
      return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    // Servers that drop the connection after QUIT without a close_notify are
    // common; the dialogue has its own ends, so a bare close is no attack.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
      ERR_clear_error();
      SSL_CTX_free(context);
      failure = TlsFailure::kCaFile;
      return nullptr;
    }
    return context;
  }

  std::mutex m_mutex;
  SSL_CTX* m_pContext = nullptr;
  std::string m_strCaFile;
};

CContextCache& ContextCache() {
  static CContextCache* s_cache = new CContextCache;
  return *s_cache;
}

class COpenSslSession final : public ITlsSession {
 public:
  ~COpenSslSession() override {
    if (m_pSsl != nullptr) SSL_free(m_pSsl);  // frees both buffers too
    if (m_pContext != nullptr) SSL_CTX_free(m_pContext);
  }

  TlsFailure Setup(const std::string& host) {
    TlsFailure failure = TlsFailure::kNone;
    m_pContext = ContextCache().Acquire(failure);
    if (m_pContext == nullptr) return failure;
    m_pSsl = SSL_new(m_pContext);
    if (m_pSsl == nullptr) return TlsFailure::kUnavailable;
    m_pIn = BIO_new(BIO_s_mem());
    m_pOut = BIO_new(BIO_s_mem());
    if (m_pIn == nullptr || m_pOut == nullptr) {
      BIO_free(m_pIn);
      BIO_free(m_pOut);
      return TlsFailure::kUnavailable;
    }
    SSL_set_bio(m_pSsl, m_pIn, m_pOut);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_pSsl);
    // An address is checked against the certificate's IP entries; a name is
    // sent as the server name and checked against its DNS entries.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (SSL_set1_host(m_pSsl, host.c_str()) != 1 || SSL_set_tlsext_host_name(m_pSsl, host.c_str()) != 1) {
        return TlsFailure::kHostName;
      }
    }
    SSL_set_connect_state(m_pSsl);
    return TlsFailure::kNone;
  }

  TlsStep Handshake() override {
    if (m_eFailure != TlsFailure::kNone) return TlsStep::kFailed;
    ERR_clear_error();
    const int r = SSL_do_handshake(m_pSsl);
    if (r == 1) return TlsStep::kDone;
    const int error = SSL_get_error(m_pSsl, r);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return TlsStep::kWantRead;
    const long verify = SSL_get_verify_result(m_pSsl);
    m_eFailure = verify != X509_V_OK ? FailureOfVerify(verify) : TlsFailure::kHandshake;
    ERR_clear_error();
    return TlsStep::kFailed;
  }

  void PutIncoming(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int n = BIO_write(m_pIn, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 30)));
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  void TakeOutgoing(std::string& bytes) override {
    const size_t pending = BIO_ctrl_pending(m_pOut);
    if (pending == 0) return;
    const size_t before = bytes.size();
    bytes.resize(before + pending);
    const int n = BIO_read(m_pOut, bytes.data() + before, static_cast<int>(pending));
    bytes.resize(before + (n > 0 ? static_cast<size_t>(n) : 0));
  }

  TlsStep ReadPlain(std::string& into, size_t maxBytes) override {
    if (m_eFailure != TlsFailure::kNone) return TlsStep::kFailed;
    const size_t start = into.size();
    bool bGot = false;
    // Every record already decrypted (and every whole one still buffered)
    // is handed out now: nothing stays behind to be found only after the
    // next wait.
    for (;;) {
      const size_t taken = into.size();
      size_t want = kPlainChunk;
      if (maxBytes > 0) {
        if (taken - start >= maxBytes) break;
        want = std::min(want, maxBytes - (taken - start));
      }
      into.resize(taken + want);
      size_t got = 0;
      ERR_clear_error();
      const int r = SSL_read_ex(m_pSsl, into.data() + taken, want, &got);
      into.resize(taken + (r == 1 ? got : 0));
      if (r == 1) {
        bGot = true;
        continue;
      }
      const int error = SSL_get_error(m_pSsl, r);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
      if (error == SSL_ERROR_ZERO_RETURN) return bGot ? TlsStep::kDone : TlsStep::kClosed;
      m_eFailure = TlsFailure::kBroken;
      ERR_clear_error();
      return bGot ? TlsStep::kDone : TlsStep::kFailed;
    }
    return bGot ? TlsStep::kDone : TlsStep::kWantRead;
  }

  bool WritePlain(std::string_view data) override {
    if (m_eFailure != TlsFailure::kNone) return false;
    while (!data.empty()) {
      size_t written = 0;
      ERR_clear_error();
      if (SSL_write_ex(m_pSsl, data.data(), data.size(), &written) != 1) {
        m_eFailure = TlsFailure::kBroken;
        ERR_clear_error();
        return false;
      }
      data.remove_prefix(written);
    }
    return true;
  }

  void Shutdown() override {
    if (m_eFailure == TlsFailure::kNone && SSL_is_init_finished(m_pSsl)) SSL_shutdown(m_pSsl);
    ERR_clear_error();
  }

  TlsFailure Failure() const override { return m_eFailure; }

 private:
  SSL_CTX* m_pContext = nullptr;
  SSL* m_pSsl = nullptr;
  BIO* m_pIn = nullptr;
  BIO* m_pOut = nullptr;
  TlsFailure m_eFailure = TlsFailure::kNone;
};

}  // namespace

std::unique_ptr<ITlsSession> CreateTlsClientSession(const std::string& host, TlsFailure& failure) {
  auto session = std::make_unique<COpenSslSession>();
  failure = session->Setup(host);
  if (failure != TlsFailure::kNone) return nullptr;
  return session;
}

}  // namespace Platform
