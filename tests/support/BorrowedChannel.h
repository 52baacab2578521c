// CBorrowedChannel: a channel the code under test owns and closes while the test keeps the real one to look at.
//
// A dialogue lets go of its channel when it fails (a TLS switch that broke
// frees what it wrapped), but a test must still read what was sent into
// its transcript afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/Channel.h"

class CBorrowedChannel final : public IChannel {
 public:
  explicit CBorrowedChannel(IChannel& channel) : m_channel(channel) {}
  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore) override {
    return m_channel.Send(data, timeoutMs, bMore);
  }
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override {
    return m_channel.Read(into, maxBytes, timeoutMs);
  }
  void Close() override { m_channel.Close(); }
  bool IsOpen() const override { return m_channel.IsOpen(); }

 private:
  IChannel& m_channel;
};
