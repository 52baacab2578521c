// The run of one admitted export: the job's success and its failure lines.
#include "api/ExportFrame.h"

#include <cstdarg>
#include <string>

#include "api/ConnectionState.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

int32_t* SuccessOf(ExportRole eRole, int32_t& own) {
  switch (eRole) {
    case ExportRole::kPopConnect:
    case ExportRole::kPopCall:
    case ExportRole::kPopDisconnect:
      return &g_popSucceeded;
    case ExportRole::kSmtpConnect:
    case ExportRole::kSmtpCall:
    case ExportRole::kSmtpDisconnect:
      return &g_smtpSucceeded;
    case ExportRole::kSendFile:
      return &own;
    case ExportRole::kSetting:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

CExportRun::CExportRun(ExportRole eRole, const CFailureLine& failureLine)
    : m_pSucceeded(SuccessOf(eRole, m_nOwnSucceeded)), m_failureLine(failureLine) {
  if (eRole == ExportRole::kPopConnect || eRole == ExportRole::kSmtpConnect) *m_pSucceeded = 1;
}

void CExportRun::MarkFailed() {
  if (m_pSucceeded != nullptr) *m_pSucceeded = 0;
}

bool CExportRun::Succeeded() const { return m_pSucceeded == nullptr || *m_pSucceeded != 0; }

void CExportRun::Fail() {
  MarkFailed();
  m_failureLine.Report();
}

void CExportRun::Fail(const char* format, ...) {
  MarkFailed();
  va_list args;
  va_start(args, format);
  ReportStatusV(g_dlgMsg, format, args);
  va_end(args);
}

void CExportRun::FailText(std::string_view line) {
  MarkFailed();
  ReportStatusText(g_dlgMsg, line);
}

void CExportRun::FailAfterException() noexcept {
  MarkFailed();
  try {
    m_failureLine.Report();
  } catch (...) {
  }
}
