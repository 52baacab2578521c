// TLS over another channel: the records travel through the inner channel
// (the asynchronous socket, whose waits keep serving the thread's event
// loop, or the blocking one), so waiting works exactly as it does there.
// Reads hand out everything the TLS layer has already decrypted before they
// wait on the inner channel, so a zero time limit still sees what arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/Channel.h"
#include "net/ChannelConnector.h"
#include "platform/TlsSession.h"

class CTlsChannel final : public IChannel {
 public:
  CTlsChannel(std::unique_ptr<IChannel> pInner, std::unique_ptr<Platform::ITlsSession> pSession);
  ~CTlsChannel() override;
  CTlsChannel(const CTlsChannel&) = delete;
  CTlsChannel& operator=(const CTlsChannel&) = delete;

  // Runs the greeting, within 'timeoutMs' in all. False (and the channel
  // closed) when it failed; Failure() tells why.
  bool Handshake(uint32_t timeoutMs);

  // With 'bMore' the bytes wait for the next call's, so that a text sent in
  // small pieces still travels in full records.
  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore = false) override;
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override;
  // Says close_notify (without waiting for the answer) and closes the inner
  // channel.
  void Close() override;
  bool IsOpen() const override { return m_pInner != nullptr && m_pInner->IsOpen(); }
  std::string LocalAddress() const override { return m_pInner != nullptr ? m_pInner->LocalAddress() : std::string(); }

  Platform::TlsFailure Failure() const { return m_eFailure; }

  // The most one read asks of the inner channel: as much as the
  // asynchronous socket stages, so that one read decrypts everything that
  // has arrived and the reply reader sees it in as few pieces as over
  // plaintext. A read asks for twice what the last one brought, at least a
  // whole record (kMinCipherReadBytes): the inner channel clears the room it
  // is given before the socket fills it, and a server that writes a small
  // record at a time (4 KiB) would otherwise have 64 KiB cleared for each.
  static constexpr size_t kCipherReadBytes = 256 * 1024;
  static constexpr size_t kMinCipherReadBytes = 20 * 1024;
  // Plaintext held back by 'bMore' goes out once it fills a record.
  static constexpr size_t kRecordBytes = 16384;

 private:
  // Sends what the session has waiting for the peer.
  bool Flush(uint32_t timeoutMs, bool bMore);
  // Reads encrypted bytes straight into the session's buffer.
  ChannelStatus ReadCipher(uint32_t timeoutMs);
  void Fail(Platform::TlsFailure eFailure);

  std::unique_ptr<IChannel> m_pInner;
  std::unique_ptr<Platform::ITlsSession> m_pSession;
  Platform::TlsFailure m_eFailure = Platform::TlsFailure::kNone;
  bool m_bReady = false;
  // The inner channel reported the peer's close: after what is decrypted,
  // nothing more comes.
  bool m_bInnerClosed = false;
  std::string m_strHeldPlain;
  std::string m_strOutgoing;
  size_t m_nCipherAsk = kMinCipherReadBytes;
};

// Puts TLS for 'host' on an open channel and runs the greeting within
// 'timeoutMs'. After a STLS/STARTTLS reply ('bAfterSwitch'), bytes already
// waiting on the channel were sent before the greeting by someone who is not
// speaking TLS: that is a failure (kInjected), never data. Null with
// 'failure' set when no TLS connection came; the inner channel is closed.
std::unique_ptr<IChannel> StartTls(std::unique_ptr<IChannel> pInner, const std::string& host, uint32_t timeoutMs,
                                   bool bAfterSwitch, Platform::TlsFailure& failure);

// kNone when a TLS session for 'host' can be made here; else why not (no
// TLS on this system, an unreadable TARVEX_CA_FILE). Lets a secure address
// fail before anything is sent.
Platform::TlsFailure CheckTlsUsable(const std::string& host);

// Connections that speak TLS from their first byte: the inner connector's
// connection, then the greeting, both within the caller's time limit.
class CTlsConnector final : public IChannelConnector {
 public:
  explicit CTlsConnector(IChannelConnector& inner) : m_inner(inner) {}

  std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t timeoutMs) override;

  // Why the last Connect failed in TLS; kNone when the connection itself
  // could not be made (or Connect succeeded).
  Platform::TlsFailure LastFailure() const { return m_eLastFailure; }

 private:
  IChannelConnector& m_inner;
  Platform::TlsFailure m_eLastFailure = Platform::TlsFailure::kNone;
};
