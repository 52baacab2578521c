// SetBaseFolder: where a job's MAIL, MAIL_TEMP and MAILLOG go when the host
// names the folder itself, over TARVEX_HOME; a folder made when missing,
// restored by an empty or null one, unchanged during a job and by a folder
// that cannot be made.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "FaultSupport.h"

namespace {

using fault::Lines;

// One file mail: "report" carrying report.txt ("hello").
void ServeFileMail(CScriptedServer& server) {
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
  server.ExpectLine("retr 1")
      .Send("+OK\r\nSubject: report\r\nContent-Type: text/plain; name=\"report.txt\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n.\r\n");
  server.ExpectLine("quit").Send("+OK\r\n").Close();
}

std::string TodaysLogName() {
  const time_t now = ::time(nullptr);
  tm local {};
  ::localtime_r(&now, &local);
  char name[16];
  std::snprintf(name, sizeof name, "%02d.txt", local.tm_mday);
  return name;
}

class BaseFolderTest : public fault::CJobTest {
 protected:
  ~BaseFolderTest() override { SetBaseFolder(nullptr); }

  // Stores the file mail and gives the returned path.
  std::string StoreFileMail() {
    CScriptedServer server;
    ServeFileMail(server);
    server.Start();
    EXPECT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    const std::string path = TakeText(RecvPopMailFile(1));
    EXPECT_EQ(DisConnectPopServer(), 1);
    return path;
  }

  static bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

TEST_F(BaseFolderTest, TheHostsFolderTakesOverFromTarvexHome) {
  const std::string folder = Base() + "/set/by host/";
  ASSERT_EQ(SetBaseFolder(folder.c_str()), 1);
  EXPECT_TRUE(IsFolder(Base() + "/set/by host"));
  const std::string stored = Base() + "/set/by host/MAIL_TEMP/report.txt";
  EXPECT_EQ(StoreFileMail(), stored);
  EXPECT_EQ(ReadFileOrEmpty(stored), "hello");
  // The log is the host's folder's too, and TARVEX_HOME got nothing.
  Lines files;
  fault::ListFiles(Base(), "", files);
  std::sort(files.begin(), files.end());
  Lines expected{"set/", "set/by host/", "set/by host/MAIL/", "set/by host/MAIL/report.eml",
                 "set/by host/MAILLOG/", "set/by host/MAILLOG/" + TodaysLogName(), "set/by host/MAIL_TEMP/",
                 "set/by host/MAIL_TEMP/report.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
}

// An empty text and a null pointer both give TARVEX_HOME back.
TEST_F(BaseFolderTest, EmptyOrNullRestoresTheDefault) {
  for (const char* restore : {"", static_cast<const char*>(nullptr)}) {
    ASSERT_EQ(SetBaseFolder((Base() + "/other").c_str()), 1);
    EXPECT_EQ(SetBaseFolder(restore), 1);
    EXPECT_EQ(StoreFileMail(), Base() + "/MAIL_TEMP/report.txt");
  }
}

TEST_F(BaseFolderTest, AJobKeepsItsFolder) {
  ASSERT_EQ(SetBaseFolder((Base() + "/first").c_str()), 1);
  CScriptedServer server;
  ServeFileMail(server);
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(SetBaseFolder((Base() + "/second").c_str()), 0);
  EXPECT_EQ(SetBaseFolder(""), 0);
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), Base() + "/first/MAIL_TEMP/report.txt");
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_FALSE(IsFolder(Base() + "/second"));
  // Between jobs it changes again.
  EXPECT_EQ(SetBaseFolder((Base() + "/second").c_str()), 1);
}

TEST_F(BaseFolderTest, AFolderThatCannotBeMadeKeepsTheEarlierOne) {
  ASSERT_EQ(SetBaseFolder((Base() + "/kept").c_str()), 1);
  std::ofstream(Base() + "/plain-file") << "x";
  EXPECT_EQ(SetBaseFolder((Base() + "/plain-file").c_str()), 0);
  EXPECT_EQ(SetBaseFolder((Base() + "/plain-file/below").c_str()), 0);
  EXPECT_EQ(StoreFileMail(), Base() + "/kept/MAIL_TEMP/report.txt");
}

// A relative folder names the one below the current folder at the time it
// is set, not wherever the host has moved to by the job.
TEST_F(BaseFolderTest, ARelativeFolderIsMadeAbsolute) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(Base().c_str()), 0);
  const int32_t set = SetBaseFolder("relative");
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_EQ(set, 1);
  EXPECT_EQ(StoreFileMail(), Base() + "/relative/MAIL_TEMP/report.txt");
}

}  // namespace
