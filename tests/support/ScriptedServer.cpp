/*
 * Plays a prepared list of socket steps to each client. The builder calls fill m_steps, then Start
 * launches one thread that accepts connections and runs the whole list on each. Recorded lines and
 * errors are shared with the test thread under m_mutex; the counters and the stop flag are atomic.
 * m_cv signals both a finished script and a stop. m_steps has no lock, so all steps must be added
 * before Start.
 */
#include "support/ScriptedServer.h"

#include <thread>  // std::chrono; <chrono> itself does not build with a CP932 execution charset

using TestSocket::Handle;

CScriptedServer::CScriptedServer(bool bIpv6) : m_bIpv6(bIpv6) {
  m_nListen = TestSocket::ListenOnLoopback(m_nPort, bIpv6);
}

std::string CScriptedServer::Address() const {
  return (m_bIpv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(m_nPort);
}

CScriptedServer::~CScriptedServer() {
  {
    // The flag is atomic, yet it is set under the mutex: otherwise Wait could test it, miss the
    // notification and sleep on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_cv.notify_all();
  // Joined before the listener is closed, because Run still polls that socket. Without a Start
  // there is no thread to join.
  if (m_thread.joinable()) m_thread.join();
  TestSocket::Close(m_nListen);
}

CScriptedServer& CScriptedServer::Send(std::string bytes) {
  m_steps.push_back({Step::kSend, std::move(bytes)});
  return *this;
}

CScriptedServer& CScriptedServer::ExpectLine(std::string expected) {
  Step step{Step::kExpectLine, std::move(expected)};
  // An empty text turns the comparison off, so any line is accepted.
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

CScriptedServer& CScriptedServer::Flood(std::string unit, size_t maxBytes) {
  Step step{Step::kFlood, std::move(unit)};
  step.nMaxBytes = maxBytes;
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
  // A second call does nothing; assigning over a running std::thread would terminate the process.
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
  // The count is tested before the first wait, so scripts that finished earlier are included.
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nFinished.load() >= count; });
}

int CScriptedServer::UnusedPort() {
  int port = 0;
  TestSocket::Close(TestSocket::ListenOnLoopback(port));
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
  // Running out the time gives true; a stop cuts the wait short and gives false.
  return !m_bStop;
}

void CScriptedServer::Run() {
  while (!m_bStop) {
    // The 20 ms limit brings the loop back to m_bStop, so an idle server notices a stop soon.
    if (!TestSocket::WaitReadable(m_nListen, 20)) continue;
    const Handle fd = TestSocket::Accept(m_nListen);
    if (fd == TestSocket::kNone) continue;
    ++m_nConnections;
    Serve(fd);
  }
}

// Bytes after the LF stay in 'pending' for the next call: a chunk "a\r\nb" yields "a" and keeps
// "b". Lines already buffered are handed out even after the peer has closed, but a last piece
// without LF is never returned.
bool CScriptedServer::ReadLine(Handle fd, std::string& pending, std::string& line) {
  for (;;) {
    const size_t lf = pending.find('\n');
    if (lf != std::string::npos) {
      line = pending.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, lf + 1);
      return true;
    }
    if (m_bStop) return false;
    if (!TestSocket::WaitReadable(fd, 20)) continue;
    char chunk[4096];
    const long n = TestSocket::Receive(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    pending.append(chunk, static_cast<size_t>(n));
  }
}

// 'completed' tells whether the script counts as finished, 'open' whether fd must still be closed
// here. A failed step clears the first, Close and Reset the second, and either one ends the loop,
// so later steps do not run.
void CScriptedServer::Serve(Handle fd) {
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
          // A send may take only part of the data, so 'sent' marks where the next one starts. The
          // short wait lets a stop get through when the peer does not read.
          if (!TestSocket::WaitWritable(fd, 20)) continue;
          const long n = TestSocket::Send(fd, step.strData.data() + sent, step.strData.size() - sent);
          if (n < 0) {
            if (TestSocket::WouldBlock()) continue;
            AddError("send failed: " + TestSocket::LastErrorText());
            break;
          }
          sent += static_cast<size_t>(n);
        }
        // Covers both early ends, a socket error and a stop.
        if (sent < step.strData.size()) completed = false;
        break;
      }
      case Step::kFlood: {
        // Whole units of about 64 KiB per send, so the flood runs at the
        // speed of the loopback.
        std::string block;
        while (!step.strData.empty() && block.size() < 65536) block += step.strData;
        size_t total = 0;
        size_t offset = 0;
        // The limit is checked between sends and no send is trimmed to it, so the total can pass
        // nMaxBytes by less than one block.
        while (total < step.nMaxBytes && !m_bStop) {
          if (!TestSocket::WaitWritable(fd, 20)) continue;
          const long n = TestSocket::Send(fd, block.data() + offset, block.size() - offset);
          if (n < 0) {
            if (TestSocket::WouldBlock()) continue;
            break;  // the peer closed: what the flood is there to cause
          }
          total += static_cast<size_t>(n);
          m_nFlooded += static_cast<size_t>(n);
          // Continues inside a unit after a partial send and wraps at the end, so the peer sees
          // unbroken repetition: in a block of 65536 bytes, 5536 sent from offset 60000 lead back
          // to 0.
          offset = (offset + static_cast<size_t>(n)) % block.size();
        }
        if (total < step.nMaxBytes) completed = false;
        break;
      }
      case Step::kExpectLine: {
        std::string line;
        if (!ReadLine(fd, pending, line)) {
          AddError("connection ended while expecting " + (step.bCheck ? "\"" + step.strData + "\"" : "a line"));
          completed = false;
          break;
        }
        // Locked only after ReadLine has returned, since that can block and Lines() would have to
        // wait for it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        if (step.bCheck && line != step.strData) {
          // Pushed directly because AddError would lock the same mutex again. A mismatch does not
          // stop the script.
          m_errors.push_back("expected \"" + step.strData + "\", got \"" + line + "\"");
        }
        break;
      }
      case Step::kReadUntil: {
        std::string line;
        bool found = false;
        while (ReadLine(fd, pending, line)) {
          // Held for one pass only, so it is free again during the next read and in AddError
          // below.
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
        if (open) TestSocket::Close(fd);
        open = false;
        break;
      case Step::kReset:
        if (open) TestSocket::Reset(fd);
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
        // The script was counted before the wait; this keeps the code after the loop from counting
        // it twice.
        completed = false;
        break;
    }
    if (!completed || !open) break;
  }
  if (open) TestSocket::Close(fd);
  if (completed) {
    {
      // Counted under the mutex so that WaitFinished cannot miss the change between its test and
      // its wait.
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_nFinished;
    }
    m_cv.notify_all();
  }
}
