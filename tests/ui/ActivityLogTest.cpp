#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "platform/FileSystem.h"
#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

class ActivityLogTest : public ::testing::Test {
 protected:
  ActivityLogTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {
    m_dlg.SetBackendFactoryForTesting(&MakeRecordingBackend);
  }

  std::string LogFile(const char* name) const { return m_home.Path() + "/MAILLOG/" + name; }

  void SetLastWrite(const std::string& path, int64_t unixTime) {
    utimbuf times{static_cast<time_t>(unixTime), static_cast<time_t>(unixTime)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }

  CTempDir m_home;
  CFakeClock m_clock;
  CDlgMsg m_dlg;
};

TEST_F(ActivityLogTest, RecordCarriesDateTimeTwiceAndEndsInCrLf) {
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "接続成功");
  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), "2006/03/07 09:05:07 09:05:07 接続成功\r\n");
  ASSERT_EQ(m_dlg.m_lstStatus.Lines().size(), 1u);
  EXPECT_EQ(m_dlg.m_lstStatus.Lines()[0], "09:05:07 接続成功");
}

TEST_F(ActivityLogTest, SameDayAppends) {
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "ログイン[%s]...", "pop.example");
  m_clock.Advance(61000);
  ReportStatus(m_dlg, "No.%d", 3);
  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")),
            "2006/03/07 09:05:07 09:05:07 ログイン[pop.example]...\r\n"
            "2006/03/07 09:06:08 09:06:08 No.3\r\n");
}

struct StaleCase {
  const char* name;
  int64_t ageSeconds;
  bool replaced;
};

class ActivityLogStaleTest : public ActivityLogTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(ActivityLogStaleTest, OldFileOfTheSameDayNumber) {
  ASSERT_TRUE(Platform::CreateFolder(m_home.Path() + "/MAILLOG"));
  const std::string path = LogFile("07.txt");
  ASSERT_TRUE(Platform::WriteWholeFile(path, "old record\r\n"));
  SetLastWrite(path, m_clock.UnixTime() - GetParam().ageSeconds);

  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "new");
  const std::string expectedNew = "2006/03/07 09:05:07 09:05:07 new\r\n";
  EXPECT_EQ(ReadFileOrEmpty(path), GetParam().replaced ? expectedNew : "old record\r\n" + expectedNew);
}

INSTANTIATE_TEST_SUITE_P(Ages, ActivityLogStaleTest,
                         ::testing::Values(StaleCase{"ThreeDays", 3 * 86400, true},
                                           StaleCase{"A month", 31 * 86400, true},
                                           StaleCase{"TwoDays23Hours", 2 * 86400 + 23 * 3600, false},
                                           StaleCase{"EarlierToday", 3600, false}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n) if (c == ' ') c = '_';
                           return n;
                         });

TEST_F(ActivityLogTest, LinesEitherSideOfMidnightGoToTwoFiles) {
  CFakeClock clock(2006, 3, 7, 23, 59, 59);
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "before");
  clock.Advance(2000);
  ReportStatus(m_dlg, "after");
  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), "2006/03/07 23:59:59 23:59:59 before\r\n");
  EXPECT_EQ(ReadFileOrEmpty(LogFile("08.txt")), "2006/03/08 00:00:01 00:00:01 after\r\n");
}

TEST_F(ActivityLogTest, NoWindowNoRecordButFolderMadeAndStaleFileDeleted) {
  ReportStatus(m_dlg, "dropped");
  struct stat st {};
  EXPECT_EQ(stat((m_home.Path() + "/MAILLOG").c_str(), &st), 0);
  EXPECT_FALSE(Platform::FileExists(LogFile("07.txt")));

  const std::string path = LogFile("07.txt");
  ASSERT_TRUE(Platform::WriteWholeFile(path, "old\r\n"));
  SetLastWrite(path, m_clock.UnixTime() - 3 * 86400);
  ReportStatus(m_dlg, "dropped too");
  EXPECT_FALSE(Platform::FileExists(path));

  ASSERT_TRUE(Platform::WriteWholeFile(path, "fresh\r\n"));
  ReportStatus(m_dlg, "dropped again");
  EXPECT_EQ(ReadFileOrEmpty(path), "fresh\r\n");
}

TEST_F(ActivityLogTest, UnwritableFolderStillShowsTheLine) {
  ASSERT_TRUE(Platform::WriteWholeFile(m_home.Path() + "/MAILLOG", "a file where the folder should be"));
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "shown only");
  ASSERT_EQ(m_dlg.m_lstStatus.Lines().size(), 1u);
  EXPECT_EQ(m_dlg.m_lstStatus.Lines()[0], "09:05:07 shown only");
}

TEST_F(ActivityLogTest, LongBaseFolderPathsWork) {
  std::string deep = m_home.Path();
  for (int i = 0; i < 12; ++i) {
    deep += "/" + std::string(40, static_cast<char>('a' + i));
    ASSERT_TRUE(Platform::CreateFolder(deep));
  }
  setenv("TARVEX_HOME", deep.c_str(), 1);
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "deep");
  EXPECT_EQ(ReadFileOrEmpty(deep + "/MAILLOG/07.txt"), "2006/03/07 09:05:07 09:05:07 deep\r\n");
  setenv("TARVEX_HOME", m_home.Path().c_str(), 1);
}

// One log serves the lines of a job; the next job's window sees to the
// folder and the day's file again, so a base folder changed in between and
// a stale file there are both honoured.
TEST_F(ActivityLogTest, EachWindowPreparesTheLogAgain) {
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "first job");
  ReportStatus(m_dlg, "first job again");
  m_dlg.DestroyWindow();

  CTempDir other;
  ASSERT_TRUE(Platform::CreateFolder(other.Path() + "/MAILLOG"));
  const std::string stale = other.Path() + "/MAILLOG/07.txt";
  ASSERT_TRUE(Platform::WriteWholeFile(stale, "old record\r\n"));
  SetLastWrite(stale, m_clock.UnixTime() - 3 * 86400);
  setenv("TARVEX_HOME", other.Path().c_str(), 1);
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "second job");
  setenv("TARVEX_HOME", m_home.Path().c_str(), 1);

  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")),
            "2006/03/07 09:05:07 09:05:07 first job\r\n"
            "2006/03/07 09:05:07 09:05:07 first job again\r\n");
  EXPECT_EQ(ReadFileOrEmpty(stale), "2006/03/07 09:05:07 09:05:07 second job\r\n");
}

}  // namespace
