// The folders the library stores into: numbered names claimed without
// replacing what is there, replacing writes, and what stands in the way of
// the folder refused. Portable: it runs on Linux and under Wine.
#include "platform/StoreFolder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"

namespace {

std::string Numbered(int n) { return n == 1 ? "scan.pdf" : "scan (" + std::to_string(n) + ").pdf"; }

class StoreFolderTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const {
    return Platform::JoinPath(Platform::JoinPath(m_base.Path(), "MAIL_TEMP"), name);
  }

  CTempDir m_base;
};

// A name another writer took a moment ago (a file, or anything else) is
// never replaced: the next number is claimed.
TEST_F(StoreFolderTest, NewFilesTakeTheFirstFreeNameAndReplaceNothing) {
  Platform::CStoreFolder folder;
  ASSERT_TRUE(folder.Open(m_base.Path(), "MAIL_TEMP"));
  ASSERT_TRUE(Platform::WriteWholeFile(PathOf("scan (2).pdf"), "another job's"));
  std::string chosen;
  for (const char* contents : {"first", "second", "third"}) {
    ASSERT_TRUE(folder.WriteNewFile(Numbered, contents, chosen)) << contents;
  }
  EXPECT_EQ(chosen, "scan (4).pdf");
  EXPECT_EQ(ReadFileOrEmpty(PathOf("scan.pdf")), "first");
  EXPECT_EQ(ReadFileOrEmpty(PathOf("scan (2).pdf")), "another job's");
  EXPECT_EQ(ReadFileOrEmpty(PathOf("scan (3).pdf")), "second");
  EXPECT_EQ(ReadFileOrEmpty(PathOf("scan (4).pdf")), "third");
  EXPECT_EQ(folder.Path(), Platform::JoinPath(m_base.Path(), "MAIL_TEMP"));

  // A replacing write keeps its own name.
  ASSERT_TRUE(folder.WriteFile("scan.pdf", "replaced"));
  EXPECT_EQ(ReadFileOrEmpty(PathOf("scan.pdf")), "replaced");
}

TEST_F(StoreFolderTest, NamesThatLeaveTheFolderAndFoldersInTheWayAreRefused) {
  Platform::CStoreFolder folder;
  ASSERT_TRUE(Platform::WriteWholeFile(Platform::JoinPath(m_base.Path(), "MAIL"), "a file, not a folder"));
  EXPECT_FALSE(folder.Open(m_base.Path(), "MAIL"));
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(folder.WriteFile("x", "x"));
  EXPECT_FALSE(folder.Open(m_base.Path(), ".."));
  EXPECT_FALSE(folder.Open(Platform::JoinPath(m_base.Path(), "missing"), "MAIL"));

  ASSERT_TRUE(folder.Open(m_base.Path(), "MAIL_TEMP"));
  for (const char* name : {"", ".", "..", "a/b"}) EXPECT_FALSE(folder.WriteFile(name, "x")) << name;
  std::string chosen;
  EXPECT_FALSE(folder.WriteNewFile([](int) { return std::string(".."); }, "x", chosen));
  EXPECT_EQ(chosen, "");
}

}  // namespace
