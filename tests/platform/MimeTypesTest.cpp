// Content types by extension from the system's media-type table.
#include <gtest/gtest.h>

#include <string>

#include "platform/MimeTypes.h"
#include "support/TempDir.h"
#include "platform/FileSystem.h"

namespace {

TEST(MimeTypesTest, SystemTableIgnoringCase) {
  struct Case {
    const char* extension;
    const char* expected;  // null: no entry
  } cases[] = {
      {"jpg", "image/jpeg"}, {"JPG", "image/jpeg"}, {"pdf", "application/pdf"},
      {"txt", "text/plain"}, {"final.pdf", nullptr}, {"", nullptr},
      {"no-such-extension", nullptr},
  };
  for (const Case& c : cases) {
    // The starting text shows that a failed lookup leaves the caller's string alone: "final.pdf"
    // is taken whole as an extension, finds nothing, and type still reads "unchanged".
    std::string type = "unchanged";
    EXPECT_EQ(Platform::LookUpContentType(c.extension, type), c.expected != nullptr) << c.extension;
    EXPECT_EQ(type, c.expected != nullptr ? c.expected : "unchanged") << c.extension;
  }
}

TEST(MimeTypesTest, UnreadableTableFindsNothing) {
  CTempDir dir;
  Platform::SetMimeTypesPathForTesting(dir.File("missing.types"));
  std::string type = "unchanged";
  EXPECT_FALSE(Platform::LookUpContentType("jpg", type));
  EXPECT_EQ(type, "unchanged");
  // The setter is a free function with no object to undo it, so the test sets the path again
  // itself; EXPECT checks do not return early, so this line is reached even when they fail.
  Platform::SetMimeTypesPathForTesting("");
}

}  // namespace
