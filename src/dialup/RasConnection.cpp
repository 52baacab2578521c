#include "dialup/RasConnection.h"

#include <cstdio>

#include "platform/TextConversion.h"

namespace {

// The last line the command wrote on stderr that is not blank.
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    size_t begin = text.rfind('\n', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line = text.substr(begin, end - begin);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    end = begin == 0 ? 0 : begin - 1;
  }
  return std::string();
}

void MaskSecret(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
    text.replace(at, secret.size(), "****");
}

std::string DescribeFailure(const Platform::ProcessResult& run) {
  char text[128];
  if (run.nStartError != 0)
    std::snprintf(text, sizeof text, "ダイアルコマンド起動失敗(%d)", run.nStartError);
  else if (run.bSignaled)
    std::snprintf(text, sizeof text, "ダイアル失敗(シグナル %d)", run.nSignal);
  else if (run.bExited)
    std::snprintf(text, sizeof text, "ダイアル失敗(終了コード %d)", run.nExitStatus);
  else
    std::snprintf(text, sizeof text, "ダイアル失敗");
  return text;
}

}  // namespace

int RasDial(const Platform::RasDialParams& params, const Platform::RasEntryProperties& properties,
            HRASCONN* connection) {
  auto* handle = new CRasConnection;
  *connection = handle;
  handle->m_strEntryName = params.strEntryName;
  handle->m_hangUpCommand = properties.hangUpCommand;
  handle->m_environment = {
      {kDialEnvEntry, params.strEntryName},
      {kDialEnvNumber, params.strPhoneNumber},
      {kDialEnvUser, params.strUserName},
      {kDialEnvDomain, params.strDomain},
  };

  Platform::EnvironmentValues environment = handle->m_environment;
  environment.emplace_back(kDialEnvPassword, params.strPassword);
  const Platform::ProcessResult run = Platform::RunProcess(properties.dialCommand, environment);
  {
    volatile char* p = environment.back().second.data();
    for (size_t i = 0; i < environment.back().second.size(); ++i) p[i] = 0;
  }
  if (run.Succeeded()) return 0;

  std::string text = LastLine(run.strStderr);
  if (text.empty()) {
    text = DescribeFailure(run);
  } else {
    MaskSecret(text, params.strPassword);
    text = Platform::ProgramTextToCp932(text);
    MaskSecret(text, params.strPassword);
  }
  handle->m_strErrorText = std::move(text);
  if (run.nStartError != 0) return 2;
  return run.bExited && run.nExitStatus != 0 ? run.nExitStatus : 1;
}

std::string RasGetErrorString(HRASCONN connection) {
  return connection == nullptr ? std::string("ダイアル失敗") : connection->m_strErrorText;
}

int RasHangUp(HRASCONN connection) {
  if (connection == nullptr) return 1;
  if (connection->m_hangUpCommand.empty()) return 0;
  const Platform::ProcessResult run = Platform::RunProcess(connection->m_hangUpCommand, connection->m_environment);
  return run.Succeeded() ? 0 : 1;
}

void RasReleaseConnection(HRASCONN connection) { delete connection; }
