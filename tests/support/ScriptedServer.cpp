#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <thread>  // std::chrono; <chrono> itself does not build with a CP932 execution charset
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int ListenOnLoopback(int& port, bool bIpv6 = false) {
  const int fd = socket(bIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("CScriptedServer: socket failed");
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage storage{};
  socklen_t len = 0;
  if (bIpv6) {
    auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
    addr->sin6_family = AF_INET6;
    addr->sin6_addr = in6addr_loopback;
    len = sizeof *addr;
  } else {
    auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *addr;
  }
  auto* any = reinterpret_cast<sockaddr*>(&storage);
  if (bind(fd, any, len) != 0 || listen(fd, 16) != 0 || getsockname(fd, any, &len) != 0) {
    close(fd);
    throw std::runtime_error(bIpv6 ? "CScriptedServer: cannot listen on ::1" : "CScriptedServer: cannot listen on 127.0.0.1");
  }
  port = bIpv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

}  // namespace

CScriptedServer::CScriptedServer(bool bIpv6) : m_bIpv6(bIpv6) { m_nListen = ListenOnLoopback(m_nPort, bIpv6); }

std::string CScriptedServer::Address() const {
  return (m_bIpv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(m_nPort);
}

CScriptedServer::~CScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_nListen >= 0) close(m_nListen);
}

CScriptedServer& CScriptedServer::Send(std::string bytes) {
  m_steps.push_back({Step::kSend, std::move(bytes)});
  return *this;
}

CScriptedServer& CScriptedServer::ExpectLine(std::string expected) {
  Step step{Step::kExpectLine, std::move(expected)};
  step.bCheck = !step.strData.empty();
  m_steps.push_back(std::move(step));
  return *this;
}

CScriptedServer& CScriptedServer::ReadUntilLine(std::string line) {
  m_steps.push_back({Step::kReadUntil, std::move(line)});
  return *this;
}

CScriptedServer& CScriptedServer::Sleep(int milliseconds) {
  Step step{Step::kSleep, {}};
  step.nMs = milliseconds;
  m_steps.push_back(std::move(step));
  return *this;
}

CScriptedServer& CScriptedServer::Close() {
  m_steps.push_back({Step::kClose, {}});
  return *this;
}

CScriptedServer& CScriptedServer::Reset() {
  m_steps.push_back({Step::kReset, {}});
  return *this;
}

CScriptedServer& CScriptedServer::Hang() {
  m_steps.push_back({Step::kHang, {}});
  return *this;
}

void CScriptedServer::Start() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

std::vector<std::string> CScriptedServer::Lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

std::vector<std::string> CScriptedServer::Errors() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_errors;
}

bool CScriptedServer::WaitFinished(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nFinished.load() >= count; });
}

int CScriptedServer::UnusedPort() {
  int port = 0;
  close(ListenOnLoopback(port));
  return port;
}

void CScriptedServer::AddError(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errors.push_back(std::move(text));
}

bool CScriptedServer::Wait(int ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (ms < 0) {
    m_cv.wait(lock, [&] { return m_bStop.load(); });
  } else {
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_bStop.load(); });
  }
  return !m_bStop;
}

void CScriptedServer::Run() {
  while (!m_bStop) {
    pollfd pfd{m_nListen, POLLIN, 0};
    if (poll(&pfd, 1, 20) <= 0) continue;
    const int fd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_nConnections;
    Serve(fd);
  }
}

bool CScriptedServer::ReadLine(int fd, std::string& pending, std::string& line) {
  for (;;) {
    const size_t lf = pending.find('\n');
    if (lf != std::string::npos) {
      line = pending.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, lf + 1);
      return true;
    }
    if (m_bStop) return false;
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, 20);
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending.append(chunk, static_cast<size_t>(n));
  }
}

void CScriptedServer::Serve(int fd) {
  std::string pending;
  bool open = true;
  bool completed = true;
  for (const Step& step : m_steps) {
    if (m_bStop) {
      completed = false;
      break;
    }
    switch (step.eKind) {
      case Step::kSend: {
        size_t sent = 0;
        while (sent < step.strData.size() && !m_bStop) {
          pollfd pfd{fd, POLLOUT, 0};
          if (poll(&pfd, 1, 20) <= 0) continue;
          const ssize_t n = send(fd, step.strData.data() + sent, step.strData.size() - sent, MSG_NOSIGNAL);
          if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            AddError(std::string("send failed: ") + std::strerror(errno));
            break;
          }
          sent += static_cast<size_t>(n);
        }
        if (sent < step.strData.size()) completed = false;
        break;
      }
      case Step::kExpectLine: {
        std::string line;
        if (!ReadLine(fd, pending, line)) {
          AddError("connection ended while expecting " + (step.bCheck ? "\"" + step.strData + "\"" : "a line"));
          completed = false;
          break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        if (step.bCheck && line != step.strData) {
          m_errors.push_back("expected \"" + step.strData + "\", got \"" + line + "\"");
        }
        break;
      }
      case Step::kReadUntil: {
        std::string line;
        bool found = false;
        while (ReadLine(fd, pending, line)) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_lines.push_back(line);
          if (line == step.strData) {
            found = true;
            break;
          }
        }
        if (!found) {
          AddError("connection ended before \"" + step.strData + "\"");
          completed = false;
        }
        break;
      }
      case Step::kSleep:
        if (!Wait(step.nMs)) completed = false;
        break;
      case Step::kClose:
        if (open) close(fd);
        open = false;
        break;
      case Step::kReset:
        if (open) {
          const linger hard{1, 0};
          setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
          close(fd);
        }
        open = false;
        break;
      case Step::kHang:
        // Reaching the hang counts as having run the script.
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          ++m_nFinished;
        }
        m_cv.notify_all();
        Wait(-1);
        completed = false;
        break;
    }
    if (!completed || !open) break;
  }
  if (open) close(fd);
  if (completed) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_nFinished;
    }
    m_cv.notify_all();
  }
}
