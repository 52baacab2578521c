// A CSmtpSession that records every hook call, for the session tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "smtp/SmtpSession.h"

struct HookCall {
  std::string strHook;  // "warning", "error", "reply", "progress"
  int nCode = 0;        // the reply code; for "progress" the bytes sent
  std::string strText;  // the reply text; for "reply" the command (or "(none)")

  bool operator==(const HookCall&) const = default;
};

class CRecordingSession : public CSmtpSession {
 public:
  CRecordingSession() { m_nTimeout = 5; }

  int OnWarning(int nCode, const std::string& strReply) override {
    m_calls.push_back({"warning", nCode, strReply});
    return m_nWarningResult;
  }
  int OnError(int nCode, const std::string& strReply) override {
    m_calls.push_back({"error", nCode, strReply});
    return 0;
  }
  void OnReply(const char* pszCommand, int nCode, const std::string&) override {
    m_replies.push_back({"reply", nCode, pszCommand ? pszCommand : "(none)"});
  }
  int OnProgress(const char*, uint32_t nSent, uint32_t nTotal) override {
    m_calls.push_back({"progress", static_cast<int>(nSent), std::to_string(nTotal)});
    return m_nProgressResult;
  }

  // Warnings and errors (and progress), in order.
  std::vector<HookCall> m_calls;
  // Every reply, with the command it answered.
  std::vector<HookCall> m_replies;
  int m_nWarningResult = 0;
  int m_nProgressResult = 1;
};
