// A scripted TCP server on 127.0.0.1 for the cases real servers do not
// produce: a greeting that never comes, a reply cut short, a terminator
// split across packets, a stall, a close in the middle, NUL bytes, a huge
// reply. It serves the connections it accepts one after the other, each
// with the same list of steps, on a thread of its own.
//
//   CScriptedServer server;
//   server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").Hang();
//   server.Start();
//   ... connect to server.Address() ...
//   EXPECT_EQ(server.Lines(), ...);
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSocket.h"

class CScriptedServer {
 public:
  // Listens on a free port of 127.0.0.1 (or ::1) at once; Start() serves.
  explicit CScriptedServer(bool bIpv6 = false);
  ~CScriptedServer();
  CScriptedServer(const CScriptedServer&) = delete;
  CScriptedServer& operator=(const CScriptedServer&) = delete;

  // Steps, in the order they run on every connection.
  CScriptedServer& Send(std::string bytes);
  // Reads one line (up to LF; CR LF or LF is stripped) and records it. With
  // an expected text, a different line is recorded as an error.
  CScriptedServer& ExpectLine(std::string expected = {});
  // Reads and records lines until one equals 'line' (e.g. the end of DATA).
  CScriptedServer& ReadUntilLine(std::string line);
  CScriptedServer& Sleep(int milliseconds);
  // Sends 'unit' over and over, as fast as the peer takes it, until
  // 'maxBytes' went out or the peer closed (a server that never ends its
  // line or reply, bounded so the test ends by itself). A close by the peer
  // is no error; it ends the script.
  CScriptedServer& Flood(std::string unit, size_t maxBytes);
  // Bytes the floods of all connections have sent.
  size_t FloodedBytes() const { return m_nFlooded.load(); }
  // Closes the connection normally (FIN).
  CScriptedServer& Close();
  // Closes the connection with a reset (RST).
  CScriptedServer& Reset();
  // Answers nothing more and keeps the connection open until the server
  // is destroyed (a server that never answers).
  CScriptedServer& Hang();

  // Starts serving. Steps added later are not seen.
  void Start();

  int Port() const { return m_nPort; }
  // "127.0.0.1:port" or "[::1]:port".
  std::string Address() const;

  // Lines received so far, over all connections, in order.
  std::vector<std::string> Lines() const;
  // Mismatched or missing expected lines, and socket errors.
  std::vector<std::string> Errors() const;
  int Connections() const { return m_nConnections.load(); }
  // Connections whose script ran to its last step (or reached Hang).
  int FinishedScripts() const { return m_nFinished.load(); }
  // Waits until 'count' scripts have run to their end; false on time-out.
  bool WaitFinished(int count, int timeoutMs) const;
  // A port on 127.0.0.1 where nothing listens (connections are refused).
  static int UnusedPort();

 private:
  struct Step {
    enum Kind { kSend, kExpectLine, kReadUntil, kSleep, kClose, kReset, kHang, kFlood } eKind;
    std::string strData;
    bool bCheck = false;
    int nMs = 0;
    size_t nMaxBytes = 0;
  };

  void Run();
  void Serve(TestSocket::Handle fd);
  // Reads one line; false when the peer closed or the server stops.
  bool ReadLine(TestSocket::Handle fd, std::string& pending, std::string& line);
  // Waits up to 'ms' (any negative: until stopped); false when stopping.
  bool Wait(int ms);
  void AddError(std::string text);

  bool m_bIpv6 = false;
  TestSocket::Handle m_nListen = TestSocket::kNone;
  int m_nPort = 0;
  std::vector<Step> m_steps;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nConnections{0};
  std::atomic<int> m_nFinished{0};
  std::atomic<size_t> m_nFlooded{0};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  std::vector<std::string> m_lines;
  std::vector<std::string> m_errors;
};
