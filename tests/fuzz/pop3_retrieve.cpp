// The POP3 client's reply collection and dot-unstuffing, through the real
// CPopClient: one client stays logged in to a server on a loopback socket
// of this process, and every input becomes one RETR reply that the server
// sends in the chunks the input chooses (each chunk is read by the client
// before the next is written). A positive reply must come back as its
// status line, the message exactly as it was before the server stuffed its
// dots, and the terminating line; a negative one must fail at once.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"

namespace {

struct CJob {
  std::vector<std::string> chunks;
};

std::mutex g_mutex;
std::condition_variable g_cv;
CJob g_job;
bool g_bJobReady = false;
std::atomic<int> g_clientFd{-1};
CPopClient* g_client = nullptr;

bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c;
  for (;;) {
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer signal
    if (n != 1) return false;
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Waits (briefly) until the client has read everything sent so far.
void WaitConsumed() {
  const int fd = g_clientFd.load();
  if (fd < 0) return;
  for (int spin = 0; spin < 200000; ++spin) {
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0 || pending == 0) return;
    sched_yield();
  }
}

void Serve(int listener) {
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) std::abort();
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SendAll(fd, "+OK ready\r\n");
  std::string line;
  while (ReadLine(fd, line)) {
    if (line.rfind("retr ", 0) != 0) {
      SendAll(fd, "+OK\r\n");
      continue;
    }
    CJob job;
    {
      std::unique_lock<std::mutex> lock(g_mutex);
      g_cv.wait(lock, [] { return g_bJobReady; });
      job = std::move(g_job);
      g_bJobReady = false;
    }
    for (const std::string& chunk : job.chunks) {
      SendAll(fd, chunk);
      WaitConsumed();
    }
  }
  std::fprintf(stderr, "the loopback server lost its client\n");
  std::abort();
}

// Message lines as a server holds them: every line ends in CR LF.
std::string Lines(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) out += "\r\n";
  return out;
}

// What the server sends: a "." in front of every line that begins with ".".
std::string Stuffed(const std::string& lines) {
  std::string out;
  bool bLineStart = true;
  for (char c : lines) {
    if (bLineStart && c == '.') out += '.';
    out += c;
    bLineStart = c == '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  std::thread(Serve, listener).detach();
  g_client = new CPopClient;
  if (g_client->Login("127.0.0.1", ntohs(address.sin_port), "user", "secret") != 1) {
    std::fprintf(stderr, "cannot log in to the loopback server\n");
    std::abort();
  }
  g_clientFd = g_client->m_hSocket;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  CFuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  std::vector<size_t> splits;
  for (int i = 0; i < choice % 8; ++i) splits.push_back(static_cast<size_t>(in.Byte()) + 1);
  const bool bNegative = (choice & 0x80) != 0;
  std::string status = in.Text(40);
  for (char& c : status) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const std::string message = Lines(in.Rest());

  const std::string statusLine = (bNegative ? "-ERR" : "+OK") + status + "\r\n";
  const std::string wire = bNegative ? statusLine : statusLine + Stuffed(message) + ".\r\n";
  CJob job;
  size_t pos = 0;
  for (size_t split : splits) {
    if (pos >= wire.size()) break;
    job.chunks.push_back(wire.substr(pos, split));
    pos += split;
  }
  if (pos < wire.size()) job.chunks.push_back(wire.substr(pos));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_job = std::move(job);
    g_bJobReady = true;
  }
  g_cv.notify_one();

  const uint32_t start = Platform::GetTickCount32();
  std::string retrieved;
  const int result = g_client->Retrieve(1, retrieved);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  if (bNegative) {
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(retrieved.empty());
  } else {
    if (result != 1 || retrieved != statusLine + message + ".\r\n") {
      std::fprintf(stderr, "result %d after %u ms, %zu bytes back for %zu sent\n", result, elapsed,
                   retrieved.size(), wire.size());
    }
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(retrieved == statusLine + message + ".\r\n");
  }
  // Every reply ends well before the 20 s of silence a wait allows.
  FUZZ_CHECK(elapsed < 5000);
  return 0;
}
