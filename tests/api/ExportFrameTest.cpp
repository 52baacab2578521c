// The frame of the exports: which job a failure clears, the failure line
// after an exception (also one that cannot be reported), a whole job's
// closing, and what a refused call gives.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ConnectionState.h"
#include "api/ExportFrame.h"
#include "api/ProgressSequences.h"
#include "platform/HostString.h"
#include "support/InstantSleepClock.h"
#include "support/RecordingBackend.h"
#include "support/StatusCapture.h"
#include "support/TempDir.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

using Lines = std::vector<std::string>;

// Both job flags start at 1 and the window is already open, so after a run a flag at 0 tells which
// job the frame failed. The capture collects the status lines, and the recording backend takes the
// window's place.
class ExportFrameTest : public ::testing::Test {
 protected:
  ExportFrameTest() : m_home(true) {
    // Set before the window opens, so that the window is made with the recording backend.
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    OpenProgressWindow(kTitleReceiving);
    g_popSucceeded = 1;
    g_smtpSucceeded = 1;
  }
  ~ExportFrameTest() override {
    // Ends the jobs a Connect role opened, as their Disconnect would.
    ExportFrame::Run(ExportRole::kPopDisconnect, "DisConnectPopServer", [](CExportRun&) -> int32_t { return 1; });
    ExportFrame::Run(ExportRole::kSmtpDisconnect, "DisConnectSmtpServer", [](CExportRun&) -> int32_t { return 1; });
    // The window goes before its factory is reset. The members outlive this body, so the lines of
    // the two closing runs above still go to the capture.
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
    g_popSucceeded = 0;
    g_smtpSucceeded = 0;
  }

  CTempDir m_home;
  CInstantSleepClock m_clock;
  CStatusCapture m_status;
};

// The failure line handed to the frame. Its number 7 differs from the 3 used with run.Fail below,
// so the text shows which of the two lines was reported.
const auto kOwnLine = [] { ReportStatus(g_dlgMsg, StatusLines::kDeleteFailed, 7); };

// A role and the job flags expected after a failure when both began at 1: 0 is the job that
// failed, 1 a job left alone.
struct JobCase {
  const char* name;
  ExportRole eRole;
  int32_t popAfter;
  int32_t smtpAfter;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class FrameJobTest : public ExportFrameTest, public ::testing::WithParamInterface<JobCase> {};

// Memory that runs out ends the call with its own line and fails its job only.
TEST_P(FrameJobTest, AnExceptionReportsTheOwnLineAndFailsTheJob) {
  const JobCase& c = GetParam();
  // The return type is spelled out because a body that only throws would be deduced as void, and
  // the frame would have no int32_t result to give.
  const int32_t result = ExportFrame::Run(c.eRole, "Export", kOwnLine, [](CExportRun&) -> int32_t {
    throw std::bad_alloc();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m_status.Messages(), (Lines{"メール削除失敗 No.7"}));
  EXPECT_EQ(g_popSucceeded, c.popAfter);
  EXPECT_EQ(g_smtpSucceeded, c.smtpAfter);
}

TEST_P(FrameJobTest, EachWayOfFailingFailsTheJob) {
  const JobCase& c = GetParam();
  using Fail = void (*)(CExportRun&);
  // From first to last: the call's own line, another line with its number, a line of plain text,
  // and no line at all. Without captures the lambdas convert to the function pointer type.
  for (const Fail fail : std::initializer_list<Fail>{
           [](CExportRun& run) { run.Fail(); },
           [](CExportRun& run) { run.Fail(StatusLines::kFetchFailed, 3); },
           [](CExportRun& run) { run.FailText(StatusLines::kFailed); },
           [](CExportRun& run) { run.MarkFailed(); },
       }) {
    // The way tried before has cleared a flag, which would hide that this one clears nothing.
    g_popSucceeded = 1;
    g_smtpSucceeded = 1;
    bool bSucceeded = true;
    ExportFrame::Run(c.eRole, "Export", kOwnLine, [&](CExportRun& run) -> int32_t {
      fail(run);
      // Asked inside the body, where the run exists. For kSendFile this is the only sign of the
      // failure, since both flags stay at 1.
      bSucceeded = run.Succeeded();
      return 0;
    });
    EXPECT_FALSE(bSucceeded);
    EXPECT_EQ(g_popSucceeded, c.popAfter);
    EXPECT_EQ(g_smtpSucceeded, c.smtpAfter);
  }
  // The capture is not cleared between the ways, so four failures leave three lines: MarkFailed
  // reports none.
  EXPECT_EQ(m_status.Messages(), (Lines{"メール削除失敗 No.7", "メール取得失敗 No.3", "失敗"}));
}

INSTANTIATE_TEST_SUITE_P(Roles, FrameJobTest,
                         ::testing::Values(JobCase{"PopCall", ExportRole::kPopCall, 0, 1},
                                           JobCase{"PopDisconnect", ExportRole::kPopDisconnect, 0, 1},
                                           JobCase{"SmtpCall", ExportRole::kSmtpCall, 1, 0},
                                           JobCase{"SmtpConnect", ExportRole::kSmtpConnect, 1, 0},
                                           // A whole job's success is its own.
                                           JobCase{"SendFile", ExportRole::kSendFile, 1, 1}),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST_F(ExportFrameTest, AConnectStartsItsJobAsSucceeded) {
  // Stands for an earlier job that failed; the body must already see 1, so the flag is set before
  // it runs.
  g_popSucceeded = 0;
  int32_t during = -1;
  ExportFrame::Run(ExportRole::kPopConnect, "ConnectPopServer", [&](CExportRun&) -> int32_t {
    during = g_popSucceeded;
    return 1;
  });
  EXPECT_EQ(during, 1);
}

TEST_F(ExportFrameTest, AFailureLineThatThrowsDoesNotReachTheHost) {
  const auto throwingLine = [] { throw std::bad_alloc(); };
  char* text = nullptr;
  // Two exceptions in one call: the body's runtime_error makes the frame report its line, and that
  // throws bad_alloc. The host still gets an empty string, not null, which it has to free, and the
  // job still counts as failed.
  EXPECT_NO_THROW(text = ExportFrame::Run(ExportRole::kPopCall, "Export", throwingLine,
                                          [](CExportRun&) -> char* { throw std::runtime_error("x"); }));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Platform::HostStringByteLen(text), 0u);
  Platform::FreeHostString(text);
  EXPECT_EQ(g_popSucceeded, 0);
}

// SendSMTPMailFile's window closes whatever happened, with the job's result.
TEST_F(ExportFrameTest, AWholeJobsFinishSeesItsOwnSuccess) {
  struct Run {
    bool bThrow;
    bool bMark;
    bool bSucceeded;
    int32_t result;
  };
  // The rows are a body that succeeds, one that marks the failure and returns 0, and one that
  // throws, for which the frame supplies the 0.
  for (const Run r : {Run{false, false, true, 1}, Run{false, true, false, 0}, Run{true, false, false, 0}}) {
    bool bFinished = false;
    // Starts as the opposite of what is expected, so a finish that never wrote it cannot pass.
    bool bSucceeded = !r.bSucceeded;
    int32_t finishedWith = -1;
    const int32_t result = ExportFrame::Run(
        ExportRole::kSendFile, "SendSMTPMailFile", ExportFrame::NoFailureLine{},
        [&](CExportRun& run) -> int32_t {
          if (r.bThrow) throw std::bad_alloc();
          if (r.bMark) run.MarkFailed();
          return r.bMark ? 0 : 1;
        },
        [&](const CExportRun& run, int32_t value) {
          bFinished = true;
          bSucceeded = run.Succeeded();
          finishedWith = value;
          // Thrown in each row, also the first, where the result must stay 1: a failing close does
          // not change what the host is told.
          throw std::runtime_error("the close failed too");
        });
    EXPECT_TRUE(bFinished);
    EXPECT_EQ(bSucceeded, r.bSucceeded);
    EXPECT_EQ(finishedWith, r.result);
    EXPECT_EQ(result, r.result);
  }
  EXPECT_EQ(g_popSucceeded, 1);
  EXPECT_EQ(g_smtpSucceeded, 1);
}

TEST_F(ExportFrameTest, ASettingSwallowsItsExceptionAndTouchesNoJob) {
  // The body returns nothing, so the call has no failed result to give; no failure line is passed
  // either, and none is reported.
  EXPECT_NO_THROW(ExportFrame::Run(ExportRole::kSetting, "SetSmtpCredentials", [](CExportRun&) {
    throw std::bad_alloc();
  }));
  EXPECT_EQ(g_popSucceeded, 1);
  EXPECT_EQ(g_smtpSucceeded, 1);
  EXPECT_TRUE(m_status.Messages().empty());
}

// A call made inside another is refused with the failed result; a
// Disconnect inside a wait cancels it and has done what it was asked.
TEST_F(ExportFrameTest, NestedCallsAreRefusedAndADisconnectCancels) {
  int32_t nested = -1;
  char* nestedText = nullptr;
  int32_t cancel = -1;
  bool bInnerRan = false;
  ExportFrame::Run(ExportRole::kPopConnect, "ConnectPopServer", [&](CExportRun&) -> int32_t {
    // The body would give 5, so the 0 expected below can only be the frame's refusal.
    nested = ExportFrame::Run(ExportRole::kPopCall, "RecvPopCount", [&](CExportRun&) -> int32_t {
      bInnerRan = true;
      return 5;
    });
    nestedText = ExportFrame::Run(ExportRole::kPopCall, "RecvPopUidl", [&](CExportRun&) -> char* {
      bInnerRan = true;
      return nullptr;
    });
    // The other way round: the body would give 0, and the 1 expected comes from the frame, which
    // cancels without running it.
    cancel = ExportFrame::Run(ExportRole::kPopDisconnect, "DisConnectPopServer", [&](CExportRun&) -> int32_t {
      bInnerRan = true;
      return 0;
    });
    return 1;
  });
  EXPECT_FALSE(bInnerRan);
  EXPECT_EQ(nested, 0);
  ASSERT_NE(nestedText, nullptr);
  EXPECT_EQ(Platform::HostStringByteLen(nestedText), 0u);
  Platform::FreeHostString(nestedText);
  EXPECT_EQ(cancel, 1);
  // Guards the indexing below, which would be undefined on a shorter list.
  ASSERT_GE(m_status.Messages().size(), 3u);
  EXPECT_EQ(m_status.Messages()[0], "呼び出し拒否[RecvPopCount: 処理の途中です]");
  EXPECT_EQ(m_status.Messages()[1], "呼び出し拒否[RecvPopUidl: 処理の途中です]");
  EXPECT_EQ(m_status.Messages()[2], "キャンセル[DisConnectPopServer]");
  // The job stays open for the host's own Disconnect, which closes it.
  EXPECT_EQ(m_status.Messages().back(), "キャンセル[DisConnectPopServer]");
  // The outer call has returned, so the same Disconnect now runs for real and reports the end of
  // the job.
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(m_status.Messages().back(), "終了...");
}

}  // namespace
