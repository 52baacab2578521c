// The day's log under Windows, where a file held open keeps its folder from
// being removed: the job's handle shares the file with readers and other
// writers while the window is open, and is closed with the window, so the
// host (or a clean-up of the folder) can delete the log between jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "support/TempDir.h"
#include "ui/ActivityLog.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

TEST(Win32ActivityLogTest, JobsHandleSharesTheFileAndClosesWithTheWindow) {
  CTempDir home(true);
  CFakeClock clock(2006, 3, 7, 9, 5, 7);
  CDlgMsg dlg;
  dlg.SetBackendFactoryForTesting(&MakeRecordingBackend);
  const std::string folder = Platform::JoinPath(home.Path(), "MAILLOG");
  const std::string path = Platform::JoinPath(folder, "07.txt");

  ASSERT_TRUE(dlg.Create());
  ReportStatus(dlg, "one");
  std::string contents;
  ASSERT_TRUE(Platform::ReadWholeFile(path, contents));
  EXPECT_EQ(contents, "2006/03/07 09:05:07 09:05:07 one\r\n");
  ASSERT_TRUE(Platform::AppendToFile(path, "another writer\r\n"));
  ReportStatus(dlg, "two");
  ASSERT_TRUE(Platform::ReadWholeFile(path, contents));
  EXPECT_EQ(contents, "2006/03/07 09:05:07 09:05:07 one\r\nanother writer\r\n2006/03/07 09:05:07 09:05:07 two\r\n");

  EXPECT_EQ(dlg.DestroyWindow(), 1);
  // Only once no handle is left does the deleted file leave its folder, and
  // only an empty folder can be removed.
  ASSERT_TRUE(Platform::RemoveFile(path));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::remove(folder, ec)) << ec.message();
  EXPECT_FALSE(ec) << ec.message();
  // Whatever the outcome, no handle may outlive the test: removing the
  // temporary folder (std::filesystem::remove_all) would otherwise go round
  // for ever under Wine, deleting again and again a file that is only
  // marked for deletion and still listed.
  CloseJobLog();
}

}  // namespace
