// The POP3 client: an asynchronous socket whose waits dispatch the calling
// thread's messages (so the socket's notifications, the host's windows and
// the progress window keep running) and measure their time-outs on the tick
// counter, plus the POP3 dialogue built on those waits.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/AsyncSocket.h"

class CPopClient : public Platform::CAsyncSocket {
 public:
  CPopClient();
  ~CPopClient() override;

  // --- Connection and waits ---

  // 1 once the connection notification has been handled; 0 on time-out,
  // after Quit, or as soon as the connection is known to have failed
  // (name not resolvable, refused, unreachable).
  int WaitConnected(uint32_t nTimeoutMs);
  // Collects bytes into 'reply' until it holds 'terminator' (null: never
  // complete): 1 then, else 0 after 'nTimeoutMs' of silence, after Quit, or
  // when the server has closed the connection. With
  // 'bNegativeEndsAtFirstLine', a reply whose first line is complete and
  // does not begin with "+OK" ends the wait at once with 0 (a negative
  // reply to a multi-line command is a single line). 'reply' holds
  // everything collected, whether or not the wait succeeds.
  int WaitReply(std::string& reply, const char* terminator, uint32_t nTimeoutMs,
                bool bNegativeEndsAtFirstLine = false);

  // --- POP3 commands ---

  // Connects to host:port and logs in with USER and PASS. Reports its
  // failure as a status line ("POP接続タイムアウト", "POPユーザーエラー",
  // "POPパスワードエラー").
  int Login(const std::string& host, int nPort, const std::string& user, const std::string& password);
  // The STAT reply from its fifth byte: "count size\r\n".
  int Stat(std::string& text);
  // The raw value of the message's "Subject:" line (from TOP n 1).
  int GetSubject(int32_t nNumber, std::string& subject);
  // The whole RETR reply: status line, the message with the dot-stuffing
  // undone, and the terminating line.
  int Retrieve(int32_t nNumber, std::string& message);
  int Delete(int32_t nNumber);
  // QUIT when logged in, then closes the socket.
  void Quit();

  static constexpr int kChunkBytes = 1024;
  static constexpr int kStagingBytes = 102400;
  static constexpr uint32_t kConnectTimeoutMs = 30000;
  static constexpr uint32_t kReplyTimeoutMs = 20000;

  int32_t m_bDataArrived;
  int32_t m_bConnected;
  int32_t m_bClosed;
  int32_t m_nBuffered;
  char m_buffer[kStagingBytes];
  std::mutex m_lock;
  // The connection failed in a way that is known at once.
  int32_t m_bConnectFailed;
  // The server closed the connection (after everything it sent was read).
  int32_t m_bPeerClosed;
  // A read notification found no room in the staging area and left the
  // bytes in the socket; the wait reads on once it has taken the staged
  // bytes.
  int32_t m_bReceiveHeld;
  // Where the reply of the last successful wait ends: just after its
  // terminator (bytes after it arrived in the same chunk).
  size_t m_nReplyEnd;

 protected:
  void OnReceive(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

 private:
  // Sends one command line and waits for its reply.
  int Command(const std::string& line, std::string& reply, const char* terminator,
              bool bMultiLine = false);
  // Reads on after a held read notification.
  void ResumeReceiving();
};

// Reply helpers, also used by the tests.
bool IsPositiveReply(std::string_view reply);
// Removes, in place, the extra "." in front of each message line that
// begins with "." in a multi-line reply (status line and terminating line
// untouched).
void UndoDotStuffing(std::string& reply);
// The "Subject:" value cut from a TOP reply (empty when there is none).
std::string CutSubject(std::string_view reply);
// True when a user name or password can be put into a command line.
bool IsSafeCommandArgument(std::string_view text);

extern CPopClient g_popClient;
