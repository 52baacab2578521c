// The frame every export runs in: the start-up check, the admission of the
// call, the exceptions that must not reach the host, and the success of the
// job the call belongs to.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "api/CallAdmission.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "api/StatusLines.h"

// The export's own failure line, reported by CExportRun::Fail() and after an
// exception: a callable that reports it, held by reference while the call
// runs (a lambda, so that its printf format is checked where it is written).
class CFailureLine {
 public:
  CFailureLine() = default;
  template <typename Line>
  explicit CFailureLine(const Line& line)
      : m_pLine(&line), m_pfnReport([](const void* p) { (*static_cast<const Line*>(p))(); }) {}

  void Report() const {
    if (m_pfnReport != nullptr) m_pfnReport(m_pLine);
  }

 private:
  const void* m_pLine = nullptr;
  void (*m_pfnReport)(const void*) = nullptr;
};

// One admitted call, as its body sees it.
class CExportRun {
 public:
  CExportRun(ExportRole eRole, const CFailureLine& failureLine);
  CExportRun(const CExportRun&) = delete;
  CExportRun& operator=(const CExportRun&) = delete;

  // The job has failed, and the export's own line says so.
  void Fail();
  // The job has failed, and this line says so.
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same with a line that is text already (never read as a format).
  void FailText(std::string_view line);
  // The job has failed; what said so has been reported already.
  void MarkFailed();
  // Whether the job has not failed so far.
  bool Succeeded() const;

  // After an exception: the own line, whatever goes wrong on the way.
  void FailAfterException() noexcept;

 private:
  // The job's success: g_popSucceeded for the receiving calls,
  // g_smtpSucceeded for the sending ones, the call's own for a whole job in
  // one call; none for a setting.
  int32_t* m_pSucceeded;
  int32_t m_nOwnSucceeded = 1;
  const CFailureLine& m_failureLine;
};

namespace ExportFrame {

// What an export gives when it fails or is refused: 0, or an empty host string.
template <typename Result>
Result FailedResult() {
  if constexpr (std::is_void_v<Result>) {
    return;
  } else if constexpr (std::is_same_v<Result, char*>) {
    return EmptyHostString();
  } else {
    return Result{};
  }
}

// No cleanup after the body.
struct NoFinish {
  template <typename... Args>
  void operator()(const Args&...) const {}
};

// Runs an export: 'body(CExportRun&)' once the library is usable and the
// call admitted, then 'finish(const CExportRun&, result)' whatever the body
// did (a whole job's closing). A Connect starts its job as succeeded. A
// refused call gives the failed result; a Disconnect that cancels a wait
// gives 1, since what it asked for is done.
template <typename Line, typename Body, typename Finish>
auto Run(ExportRole eRole, const char* pszName, const Line& failureLine, Body&& body, Finish&& finish) {
  using Result = std::invoke_result_t<Body&, CExportRun&>;
  if (!LibraryUsable()) return FailedResult<Result>();
  const CExportCall call(eRole, pszName);
  if (!call.Admitted()) {
    if constexpr (std::is_integral_v<Result>) {
      if (call.Cancels()) return Result{1};
    }
    return FailedResult<Result>();
  }
  const CFailureLine line(failureLine);
  CExportRun run(eRole, line);
  if constexpr (std::is_void_v<Result>) {
    try {
      body(run);
    } catch (...) {
      run.FailAfterException();
    }
    try {
      finish(std::as_const(run));
    } catch (...) {
    }
  } else {
    Result result;
    try {
      result = body(run);
    } catch (...) {
      run.FailAfterException();
      result = FailedResult<Result>();
    }
    try {
      finish(std::as_const(run), result);
    } catch (...) {
    }
    return result;
  }
}

// An export without a cleanup.
template <typename Line, typename Body>
auto Run(ExportRole eRole, const char* pszName, const Line& failureLine, Body&& body) {
  return Run(eRole, pszName, failureLine, std::forward<Body>(body), NoFinish{});
}

// An export without a failure line of its own (a Connect, a setting).
struct NoFailureLine {
  void operator()() const {}
};

template <typename Body>
auto Run(ExportRole eRole, const char* pszName, Body&& body) {
  return Run(eRole, pszName, NoFailureLine{}, std::forward<Body>(body), NoFinish{});
}

}  // namespace ExportFrame
