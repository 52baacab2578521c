// Exit statuses of the tarvex command.
#pragma once

enum ExitCode : int {
  kExitOk = 0,
  kExitMailFailed = 1,    // the library reported a failure
  kExitUsage = 2,         // bad arguments; nothing was sent or fetched
  kExitNoLibrary = 3,     // libtarvex.so could not be loaded
};
