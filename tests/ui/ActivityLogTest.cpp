#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <csignal>
#include <filesystem>

#include "platform/FileSystem.h"
#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"
#include "ui/StatusListener.h"

namespace {

// How many of this process's descriptors are open on 'path' (also after it
// was deleted).
int OpenDescriptorsOn(const std::string& path) {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string name(target, static_cast<size_t>(n));
      if (name == path || name == path + " (deleted)") ++count;
    }
    ::closedir(dir);
  }
  return count;
}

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

// The new day's file is prepared like a window's first: its stale
// predecessor of last month goes, and the old day's file is let go.
TEST_F(ActivityLogTest, LinesEitherSideOfMidnightGoToTwoFiles) {
  CFakeClock clock(2006, 3, 7, 23, 59, 59);
  ASSERT_TRUE(Platform::CreateFolder(m_home.Path() + "/MAILLOG"));
  ASSERT_TRUE(Platform::WriteWholeFile(LogFile("08.txt"), "last month\r\n"));
  SetLastWrite(LogFile("08.txt"), clock.UnixTime() - 28 * 86400);
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "before");
  clock.Advance(2000);
  ReportStatus(m_dlg, "after");
  ReportStatus(m_dlg, "later");
  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), "2006/03/07 23:59:59 23:59:59 before\r\n");
  EXPECT_EQ(ReadFileOrEmpty(LogFile("08.txt")),
            "2006/03/08 00:00:01 00:00:01 after\r\n"
            "2006/03/08 00:00:01 00:00:01 later\r\n");
  EXPECT_EQ(OpenDescriptorsOn(LogFile("07.txt")), 0);
  EXPECT_EQ(OpenDescriptorsOn(LogFile("08.txt")), 1);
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

// The job goes on without its log, says so once where it can be seen, and
// the log resumes, folder and all, once the way is clear.
TEST_F(ActivityLogTest, UnwritableFolderStillShowsTheLine) {
  ASSERT_TRUE(Platform::WriteWholeFile(m_home.Path() + "/MAILLOG", "a file where the folder should be"));
  ASSERT_TRUE(m_dlg.Create());
  std::vector<std::string> heard;
  SetStatusListenerCallback(
      [](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
      &heard);
  ReportStatus(m_dlg, "shown only");
  ReportStatus(m_dlg, "shown only again");
  SetStatusListenerCallback(nullptr, nullptr);
  const std::vector<std::string> expected = {"09:05:07 shown only",
                                             "09:05:07 ログ書き込み失敗[" + LogFile("07.txt") + "]",
                                             "09:05:07 shown only again"};
  EXPECT_EQ(m_dlg.m_lstStatus.Lines(), expected);
  EXPECT_EQ(heard, expected);

  ASSERT_TRUE(Platform::RemoveFile(m_home.Path() + "/MAILLOG"));
  ReportStatus(m_dlg, "logged again");
  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), "2006/03/07 09:05:07 09:05:07 logged again\r\n");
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

// The day's file is opened once for the window and kept: each record is on
// the disk as soon as its line is shown (a host that dies mid-job loses
// none), and the window's closing lets the file go.
TEST_F(ActivityLogTest, FileStaysOpenForTheWindowWithEveryRecordWrittenAtOnce) {
  ASSERT_TRUE(m_dlg.Create());
  std::string expected;
  for (int i = 1; i <= 5; ++i) {
    ReportStatus(m_dlg, "No.%d", i);
    expected += "2006/03/07 09:05:07 09:05:07 No." + std::to_string(i) + "\r\n";
    EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), expected) << "after line " << i;
    EXPECT_EQ(OpenDescriptorsOn(LogFile("07.txt")), 1) << "after line " << i;
  }
  m_dlg.DestroyWindow();
  EXPECT_EQ(OpenDescriptorsOn(LogFile("07.txt")), 0);
  EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), expected);
}

// What others may do to the log while a job holds it open. A file that
// lost its name would take the records out of reach, so the next record
// makes the folder and the file again; a link put in the file's place is
// not followed.
struct TamperCase {
  const char* name;
  void (*tamper)(const std::string& folder, const std::string& outside);
  bool bNewFile;  // the later records start a file of their own
};

class ActivityLogTamperTest : public ActivityLogTest, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(ActivityLogTamperTest, LaterRecordsReachTheDaysFileOrNothing) {
  CTempDir outside;
  ASSERT_TRUE(Platform::WriteWholeFile(outside.File("victim"), "precious"));
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "before");
  GetParam().tamper(m_home.Path() + "/MAILLOG", outside.Path());
  ReportStatus(m_dlg, "after");
  ReportStatus(m_dlg, "later");

  const std::string after = "2006/03/07 09:05:07 09:05:07 after\r\n2006/03/07 09:05:07 09:05:07 later\r\n";
  if (GetParam().bNewFile) {
    EXPECT_EQ(ReadFileOrEmpty(LogFile("07.txt")), after);
  } else {
    EXPECT_EQ(ReadFileOrEmpty(outside.File("victim")), "precious");
    struct stat st {};
    EXPECT_EQ(::lstat(LogFile("07.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode));
  }
  // Refused, the link and the pipe leave the job without its log, which
  // the job says once.
  EXPECT_EQ(m_dlg.m_lstStatus.Lines().size(), GetParam().bNewFile ? 3u : 4u) << "every line is still shown";
}

void RemoveFolder(const std::string& folder, const std::string&) { std::filesystem::remove_all(folder); }
void DeleteFile(const std::string& folder, const std::string&) { ::unlink((folder + "/07.txt").c_str()); }
void LinkInPlace(const std::string& folder, const std::string& outside) {
  ::unlink((folder + "/07.txt").c_str());
  ::symlink((outside + "/victim").c_str(), (folder + "/07.txt").c_str());
}
// A pipe with no reader: the job must not wait for one.
void FifoInPlace(const std::string& folder, const std::string&) {
  ::unlink((folder + "/07.txt").c_str());
  ::mkfifo((folder + "/07.txt").c_str(), 0600);
}

INSTANTIATE_TEST_SUITE_P(WhileOpen, ActivityLogTamperTest,
                         ::testing::Values(TamperCase{"FolderRemoved", &RemoveFolder, true},
                                           TamperCase{"FileDeleted", &DeleteFile, true},
                                           TamperCase{"LinkInPlace", &LinkInPlace, false},
                                           TamperCase{"FifoInPlace", &FifoInPlace, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record the disk refuses (here: over the process's file size limit, as
// on a full disk) is lost at once, not retried, and the job goes on; the
// first record after the disk has room again is written.
TEST_F(ActivityLogTest, RefusedRecordIsLostAndTheNextWrittenAgain) {
  ASSERT_TRUE(m_dlg.Create());
  ReportStatus(m_dlg, "fits");
  const std::string fits = "2006/03/07 09:05:07 09:05:07 fits\r\n";

  rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = fits.size() + 8;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  for (int i = 0; i < 3; ++i) ReportStatus(m_dlg, "refused by the full disk %d", i);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ReportStatus(m_dlg, "room again");
  const std::string file = ReadFileOrEmpty(LogFile("07.txt"));
  ASSERT_GE(file.size(), fits.size());
  EXPECT_EQ(file.substr(0, fits.size()), fits);
  const std::string last = "2006/03/07 09:05:07 09:05:07 room again\r\n";
  ASSERT_GE(file.size(), last.size());
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
  EXPECT_EQ(file.find("full disk 1"), std::string::npos);
  // Three records lost, one line that says so.
  ASSERT_EQ(m_dlg.m_lstStatus.Lines().size(), 6u);
  EXPECT_EQ(m_dlg.m_lstStatus.Lines()[2], "09:05:07 ログ書き込み失敗[" + LogFile("07.txt") + "]");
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
