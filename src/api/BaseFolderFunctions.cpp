// SetBaseFolder: the base folder a host sets for MAIL, MAIL_TEMP and MAILLOG, over TARVEX_HOME.
#include <cstdint>

#include "api/ExportFrame.h"
#include "platform/HostPaths.h"
#include "tarvex.h"

extern "C" {

// A job's files and its open log stay where the job began: the folder
// changes only between jobs.
TARVEX_API int32_t SetBaseFolder(const char* path) {
  return ExportFrame::Run(ExportRole::kSetting, "SetBaseFolder", [&](CExportRun&) -> int32_t {
    if (g_callAdmission.JobUnderWay()) return 0;
    return Platform::SetBaseFolder(ArgumentText(path)) ? 1 : 0;
  });
}

}  // extern "C"
