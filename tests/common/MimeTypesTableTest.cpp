#include "common/MimeTypesTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MimeTypesTableTest, FirstLineListingTheExtensionWins) {
  const char* table =
      "# comment image/fake jpg\n"
      "text/plain\ttxt text\r\n"
      "application/x-empty\n"
      "image/jpeg jpeg jpg # trailing comment pdf\n"
      "image/other jpg\n"
      "application/pdf pdf";  // no line end at the end of the table
  const struct {
    const char* extension;
    const char* expected;  // null: no entry
  } cases[] = {
      {"jpg", "image/jpeg"}, {"JPG", "image/jpeg"}, {"text", "text/plain"}, {"txt", "text/plain"},
      {"pdf", "application/pdf"}, {"fake", nullptr}, {"x-empty", nullptr}, {"application/x-empty", nullptr},
      {"jp", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string type = "unchanged";
    EXPECT_EQ(Common::FindContentType(table, c.extension, type), c.expected != nullptr) << c.extension;
    EXPECT_EQ(type, c.expected != nullptr ? c.expected : "unchanged") << c.extension;
  }
}

}  // namespace
