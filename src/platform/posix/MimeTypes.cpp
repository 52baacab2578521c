// POSIX LookUpContentType: the extension looked up in /etc/mime.types (or the path a test set), read afresh.
#include "platform/MimeTypes.h"

#include <string>

#include "common/MimeTypesTable.h"
#include "platform/FileSystem.h"

namespace Platform {

namespace {

const char kDefaultMimeTypesPath[] = "/etc/mime.types";
std::string g_strMimeTypesPath;

}  // namespace

bool LookUpContentType(std::string_view extension, std::string& contentType) {
  if (extension.empty()) return false;
  std::string table;
  // The table is read anew on each call, so a changed file counts at once.
  if (!ReadWholeFile(g_strMimeTypesPath.empty() ? kDefaultMimeTypesPath : g_strMimeTypesPath, table)) {
    return false;
  }
  return Common::FindContentType(table, extension, contentType);
}

void SetMimeTypesPathForTesting(const std::string& path) { g_strMimeTypesPath = path; }

}  // namespace Platform
