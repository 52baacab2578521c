// Writing whole files and appending: an earlier file survives every failed
// write, and no symbolic link at the final name is ever followed.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/SmallFileSystem.h"
#include "support/TempDir.h"

namespace {

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
  }
  return names;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class FileSystemTest : public ::testing::Test {
 protected:
  CTempDir m_inside;
  CTempDir m_outside;
};

TEST_F(FileSystemTest, WriteReplacesTheWholeFileAndLeavesNothingElse) {
  const std::string path = m_inside.File("report.bin");
  ASSERT_TRUE(Platform::WriteWholeFile(path, std::string(10000, 'o')));
  ASSERT_TRUE(Platform::WriteWholeFile(path, "new"));
  EXPECT_EQ(ReadFileOrEmpty(path), "new");
  ASSERT_TRUE(Platform::WriteWholeFile(path, ""));
  EXPECT_EQ(ReadFileOrEmpty(path), "");
  EXPECT_TRUE(Platform::FileExists(path));
  EXPECT_EQ(Entries(m_inside.Path()), std::set<std::string>{"report.bin"});
}

TEST_F(FileSystemTest, FailedWritesLeaveTheFolderAsItWas) {
  // A folder at the final name, a missing folder, an empty name.
  ASSERT_EQ(::mkdir(m_inside.File("taken").c_str(), 0755), 0);
  ASSERT_TRUE(Platform::WriteWholeFile(m_inside.File("taken/kept"), "kept"));
  EXPECT_FALSE(Platform::WriteWholeFile(m_inside.File("taken"), "x"));
  EXPECT_EQ(ReadFileOrEmpty(m_inside.File("taken/kept")), "kept");
  EXPECT_FALSE(Platform::WriteWholeFile(m_inside.File("missing/f"), "x"));
  EXPECT_FALSE(Platform::WriteWholeFile("", "x"));
  EXPECT_FALSE(Platform::WriteWholeFile(m_inside.Path() + "/", "x"));
  EXPECT_EQ(Entries(m_inside.Path()), std::set<std::string>{"taken"});
}

TEST_F(FileSystemTest, FullDiskKeepsTheEarlierFile) {
  CSmallFileSystem disk(256 * 1024);
  if (!disk.IsMounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  const std::string path = disk.File("report.bin");
  const std::string old(100 * 1024, 'o');
  ASSERT_TRUE(Platform::WriteWholeFile(path, old));
  // Room for neither copy beside the old file: the new one cannot be
  // completed.
  EXPECT_FALSE(Platform::WriteWholeFile(path, std::string(200 * 1024, 'n')));
  EXPECT_EQ(ReadFileOrEmpty(path), old);
  EXPECT_EQ(Entries(disk.Path()), std::set<std::string>{"report.bin"});
  // Completely full: not even the temporary file can be created.
  disk.FillUp("filler");
  EXPECT_FALSE(Platform::WriteWholeFile(path, "n"));
  EXPECT_EQ(ReadFileOrEmpty(path), old);
  EXPECT_EQ(Entries(disk.Path()), (std::set<std::string>{"filler", "report.bin"}));
  EXPECT_FALSE(Platform::AppendToFile(disk.File("log.txt"), std::string(8192, 'l')));
}

TEST_F(FileSystemTest, WriteReplacesALinkAndNeverWhatItPointsTo) {
  const std::string target = m_outside.File("victim");
  ASSERT_TRUE(Platform::WriteWholeFile(target, "precious"));
  const std::string link = m_inside.File("invoice.pdf");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(Platform::WriteWholeFile(link, "attachment"));
  EXPECT_EQ(ReadFileOrEmpty(target), "precious");
  EXPECT_FALSE(IsLink(link));
  EXPECT_EQ(ReadFileOrEmpty(link), "attachment");

  // A dangling link creates nothing where it points.
  const std::string dangling = m_inside.File("dangling.pdf");
  ASSERT_EQ(::symlink(m_outside.File("created").c_str(), dangling.c_str()), 0);
  ASSERT_TRUE(Platform::WriteWholeFile(dangling, "attachment"));
  EXPECT_FALSE(IsLink(dangling));
  EXPECT_EQ(Entries(m_outside.Path()), std::set<std::string>{"victim"});
}

TEST_F(FileSystemTest, AppendRefusesLinksAndAppendsToFiles) {
  const std::string target = m_outside.File("victim");
  ASSERT_TRUE(Platform::WriteWholeFile(target, "precious"));
  const std::string link = m_inside.File("24.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(Platform::AppendToFile(link, "record\r\n"));
  EXPECT_EQ(ReadFileOrEmpty(target), "precious");
  const std::string dangling = m_inside.File("25.txt");
  ASSERT_EQ(::symlink(m_outside.File("created").c_str(), dangling.c_str()), 0);
  EXPECT_FALSE(Platform::AppendToFile(dangling, "record\r\n"));
  EXPECT_EQ(Entries(m_outside.Path()), std::set<std::string>{"victim"});

  const std::string log = m_inside.File("26.txt");
  ASSERT_TRUE(Platform::AppendToFile(log, "one\r\n"));
  ASSERT_TRUE(Platform::AppendToFile(log, "two\r\n"));
  EXPECT_EQ(ReadFileOrEmpty(log), "one\r\ntwo\r\n");
  // Not a regular file: nothing is written into it.
  EXPECT_FALSE(Platform::AppendToFile(m_inside.Path(), "x"));
}

// The handle the activity log keeps for a job: the same refusals as a single
// append, and records from several writers (a second job, another process)
// land whole at the end in the order written, each readable at once.
TEST_F(FileSystemTest, AppendFileRefusesWhatAppendRefusesAndWritesThroughAtTheEnd) {
  const std::string target = m_outside.File("victim");
  ASSERT_TRUE(Platform::WriteWholeFile(target, "precious"));
  const std::string link = m_inside.File("24.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = m_inside.File("25.txt");
  ASSERT_EQ(::symlink(m_outside.File("created").c_str(), dangling.c_str()), 0);
  const std::string fifo = m_inside.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Platform::CAppendFile refused;
  for (const std::string& path : {link, dangling, m_inside.Path(), fifo, m_inside.File("missing/26.txt")}) {
    EXPECT_FALSE(refused.Open(path)) << path;
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_FALSE(refused.Append("record\r\n"));
  }
  EXPECT_EQ(ReadFileOrEmpty(target), "precious");
  EXPECT_EQ(Entries(m_outside.Path()), std::set<std::string>{"victim"});

  const std::string log = m_inside.File("27.txt");
  ASSERT_TRUE(Platform::WriteWholeFile(log, "earlier\r\n"));
  Platform::CAppendFile first;
  Platform::CAppendFile second;
  ASSERT_TRUE(first.Open(log));
  ASSERT_TRUE(second.Open(log));
  ASSERT_TRUE(first.Append("one\r\n"));
  EXPECT_EQ(ReadFileOrEmpty(log), "earlier\r\none\r\n");
  ASSERT_TRUE(second.Append("two\r\n"));
  ASSERT_TRUE(Platform::AppendToFile(log, "three\r\n"));
  ASSERT_TRUE(first.Append("four\r\n"));
  EXPECT_EQ(ReadFileOrEmpty(log), "earlier\r\none\r\ntwo\r\nthree\r\nfour\r\n");

  // Opening another file closes the first; closing twice is harmless.
  const std::string next = m_inside.File("28.txt");
  ASSERT_TRUE(first.Open(next));
  ASSERT_TRUE(first.Append("five\r\n"));
  first.Close();
  first.Close();
  EXPECT_FALSE(first.Append("lost\r\n"));
  EXPECT_EQ(ReadFileOrEmpty(next), "five\r\n");
  EXPECT_EQ(ReadFileOrEmpty(log), "earlier\r\none\r\ntwo\r\nthree\r\nfour\r\n");

  // A file deleted behind the writer's back still takes appends, so the
  // writer must be able to tell; one renamed keeps a name.
  Platform::CAppendFile writer;
  EXPECT_FALSE(writer.IsDeleted());
  ASSERT_TRUE(writer.Open(m_inside.File("29.txt")));
  EXPECT_FALSE(writer.IsDeleted());
  ASSERT_EQ(::rename(m_inside.File("29.txt").c_str(), m_inside.File("renamed").c_str()), 0);
  EXPECT_FALSE(writer.IsDeleted());
  ASSERT_TRUE(Platform::RemoveFile(m_inside.File("renamed")));
  EXPECT_TRUE(writer.IsDeleted());
  EXPECT_TRUE(writer.Append("unreachable\r\n"));
}

}  // namespace
