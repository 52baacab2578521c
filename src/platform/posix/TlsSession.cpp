// The TLS session over OpenSSL, with buffers in memory on both sides so that
// the caller's channel decides how to wait for the peer. The reading side is
// a BIO of our own over the session's incoming buffer, which the channel
// fills straight from its socket: OpenSSL takes the records from where they
// arrived instead of from a copy in a memory BIO.
#include "platform/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace Platform {
namespace {

// The room made for a record begun in OpenSSL's own buffer: one whole record.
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

// True when 'dir' holds authorities under their subject hash ("1a2b3c4d.0"),
// where a lookup by name finds them.
bool HasHashedAuthorities(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 10 && name.compare(8, 2, ".0") == 0 &&
        std::all_of(name.begin(), name.begin() + 8, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      return true;
    }
  }
  return false;
}

// The system's bundle file of trusted authorities, read only when a chain
// could not be verified from the hashed directory; it lives as long as the
// context it belongs to.
struct CLazyBundle {
  std::string strFile;
  std::once_flag loaded;
};

int LazyBundleIndex() {
  static const int s_index = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr, [](void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<CLazyBundle*>(pointer);
      });
  return s_index;
}

bool MissesAnAuthority(int error) {
  return error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN || error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT;
}

// Verifies from the directory (and TARVEX_CA_FILE); a chain that ends in
// an authority found in neither is verified once more after the bundle has
// been added to the store, so what is trusted is the same as with the
// bundle loaded from the start.
int VerifyWithLazyBundle(X509_STORE_CTX* context, void* arg) {
  const int verified = X509_verify_cert(context);
  if (verified > 0 || !MissesAnAuthority(X509_STORE_CTX_get_error(context))) return verified;
  auto* bundle = static_cast<CLazyBundle*>(arg);
  X509_STORE* store = X509_STORE_CTX_get0_store(context);
  std::call_once(bundle->loaded, [&] {
    X509_STORE_load_locations(store, bundle->strFile.c_str(), nullptr);
    ERR_clear_error();
  });
  X509_STORE_CTX* again = X509_STORE_CTX_new();
  if (again == nullptr ||
      X509_STORE_CTX_init(again, store, X509_STORE_CTX_get0_cert(context), X509_STORE_CTX_get0_untrusted(context)) !=
          1) {
    X509_STORE_CTX_free(again);
    return verified;
  }
  X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(again), X509_STORE_CTX_get0_param(context));
  const int result = X509_verify_cert(again);
  X509_STORE_CTX_set_error(context, X509_STORE_CTX_get_error(again));
  X509_STORE_CTX_set0_verified_chain(context, X509_STORE_CTX_get1_chain(again));
  X509_STORE_CTX_free(again);
  return result;
}

// The system's trusted authorities. The hashed directory is searched by
// name while a chain is verified, so a process pays only for the few
// authorities it meets; reading the whole bundle file parses every one of
// them, some 25 ms in each process that connects once. So the directory
// comes first and the bundle only when a chain needs it; a system without
// such a directory reads the bundle at once.
void LoadSystemAuthorities(SSL_CTX* context) {
  const char* dirSetting = std::getenv(X509_get_default_cert_dir_env());
  const char* fileSetting = std::getenv(X509_get_default_cert_file_env());
  const std::string dir = dirSetting != nullptr ? dirSetting : X509_get_default_cert_dir();
  const std::string file = fileSetting != nullptr ? fileSetting : X509_get_default_cert_file();
  if (dir.find(':') == std::string::npos && HasHashedAuthorities(dir) &&
      SSL_CTX_load_verify_locations(context, nullptr, dir.c_str()) == 1) {
    auto* bundle = new CLazyBundle;
    bundle->strFile = file;
    if (SSL_CTX_set_ex_data(context, LazyBundleIndex(), bundle) == 1) {
      SSL_CTX_set_cert_verify_callback(context, VerifyWithLazyBundle, bundle);
      return;
    }
    delete bundle;
  }
  ERR_clear_error();
  SSL_CTX_set_default_verify_paths(context);
}

// The client context, made once for each setting of the CA places (a file
// changed in place is read again when a setting changes): loading the trusted
// authorities is the costly part, and a context is shared safely. The cache
// lives until the process ends and is never destroyed, because OpenSSL's own
// clean-up at exit may already have run before any destructor of ours.
class CContextCache {
 public:
  // A reference to the context for the current TARVEX_CA_FILE (the caller
  // frees it), or null with 'failure' set.
  SSL_CTX* Acquire(TlsFailure& failure) {
    const std::string caFile = Setting("TARVEX_CA_FILE");
    // The system's own places may be moved by the environment as well.
    const std::string settings =
        caFile + '\n' + Setting(X509_get_default_cert_dir_env()) + '\n' + Setting(X509_get_default_cert_file_env());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pContext == nullptr || settings != m_strSettings) {
      SSL_CTX* context = Make(caFile, failure);
      if (context == nullptr) return nullptr;
      if (m_pContext != nullptr) SSL_CTX_free(m_pContext);
      m_pContext = context;
      m_strSettings = settings;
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
    LoadSystemAuthorities(context);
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

  static std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  }

  std::mutex m_mutex;
  SSL_CTX* m_pContext = nullptr;
  std::string m_strSettings;
};

CContextCache& ContextCache() {
  static CContextCache* s_cache = new CContextCache;
  return *s_cache;
}

// The bytes a session has received and OpenSSL has not read yet:
// m_strBytes from m_nFrom on.
struct CIncoming {
  std::string strBytes;
  size_t nFrom = 0;

  size_t Left() const { return strBytes.size() - nFrom; }
};

int IncomingRead(BIO* bio, char* out, int length) {
  BIO_clear_retry_flags(bio);
  auto* incoming = static_cast<CIncoming*>(BIO_get_data(bio));
  if (incoming == nullptr || length <= 0) return 0;
  const size_t n = std::min(incoming->Left(), static_cast<size_t>(length));
  if (n == 0) {
    // Not the end: more comes once the channel has read again.
    BIO_set_retry_read(bio);
    return -1;
  }
  std::memcpy(out, incoming->strBytes.data() + incoming->nFrom, n);
  incoming->nFrom += n;
  if (incoming->nFrom == incoming->strBytes.size()) {
    // Emptied: the room stays for the next read.
    incoming->strBytes.clear();
    incoming->nFrom = 0;
  }
  return static_cast<int>(n);
}

long IncomingControl(BIO* bio, int command, long, void*) {
  auto* incoming = static_cast<CIncoming*>(BIO_get_data(bio));
  switch (command) {
    case BIO_CTRL_PENDING:
      return incoming != nullptr ? static_cast<long>(incoming->Left()) : 0;
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

int IncomingCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Made once and kept for the process, like the context cache: OpenSSL's
// clean-up at exit may run before any destructor of ours.
BIO_METHOD* IncomingMethod() {
  static BIO_METHOD* s_method = [] {
    BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tarvex incoming");
    if (method != nullptr) {
      BIO_meth_set_read(method, IncomingRead);
      BIO_meth_set_ctrl(method, IncomingControl);
      BIO_meth_set_create(method, IncomingCreate);
    }
    return method;
  }();
  return s_method;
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
    BIO_METHOD* method = IncomingMethod();
    m_pIn = method != nullptr ? BIO_new(method) : nullptr;
    if (m_pIn != nullptr) BIO_set_data(m_pIn, &m_incoming);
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

  std::string& IncomingBuffer() override {
    // What is left of a record that has not arrived whole moves to the
    // front, so the buffer does not grow with the connection.
    if (m_incoming.nFrom > 0) {
      m_incoming.strBytes.erase(0, m_incoming.nFrom);
      m_incoming.nFrom = 0;
    }
    return m_incoming.strBytes;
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
    // Every record already decrypted (and every whole one still buffered)
    // is handed out now: nothing stays behind to be found only after the
    // next wait. The room is made once, as large as the buffered bytes
    // could decrypt to (the records' headers and tags make the encrypted
    // form the longer), so that a long reply is not zero-filled and regrown
    // record by record; with nothing buffered at all there is nothing to
    // decrypt, and no room is made.
    const int decrypted = SSL_pending(m_pSsl);
    const size_t buffered = (decrypted > 0 ? static_cast<size_t>(decrypted) : 0) + BIO_ctrl_pending(m_pIn);
    // A record begun in OpenSSL's own buffer may decrypt to a whole one.
    size_t room = SSL_has_pending(m_pSsl) == 1 ? std::max(buffered, kPlainChunk) : buffered;
    if (room == 0) return TlsStep::kWantRead;
    if (maxBytes > 0) room = std::min(room, maxBytes);
    into.resize(start + room);
    size_t filled = 0;
    TlsStep result = TlsStep::kWantRead;
    // A successful read leaves the error queue as it found it: one clearing
    // serves every read up to the one that stops.
    ERR_clear_error();
    while (filled < room) {
      size_t got = 0;
      const int r = SSL_read_ex(m_pSsl, into.data() + start + filled, room - filled, &got);
      if (r == 1) {
        filled += got;
        continue;
      }
      const int error = SSL_get_error(m_pSsl, r);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
      if (error == SSL_ERROR_ZERO_RETURN) {
        result = TlsStep::kClosed;
      } else {
        m_eFailure = TlsFailure::kBroken;
        ERR_clear_error();
        result = TlsStep::kFailed;
      }
      break;
    }
    into.resize(start + filled);
    return filled > 0 ? TlsStep::kDone : result;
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
  // Read by m_pIn, which the destructor's body frees with the SSL: the
  // buffer outlives every read.
  CIncoming m_incoming;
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
