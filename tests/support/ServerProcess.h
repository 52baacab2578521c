// What the private test servers (CDovecotServer, CSmtpTestServer) share to
// come up: the program that starts them, run without a shell while its
// report is read from a pipe. (Their folders come from MakeTempFolder.)
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts argv[0] with the arguments and this process's environment, its
// standard output into a pipe and its standard error into errorPath
// (created or emptied). Returns its PID and the pipe's reading end in
// outputFd, or -1 (and no descriptor) when it cannot be started.
pid_t SpawnWithOutputPipe(const std::vector<std::string>& argv, const std::string& errorPath, int& outputFd);

// Appends what arrives on fd to 'output' until enough(output) holds, the
// writer closes its end, or timeoutMs have passed (a negative timeout waits
// as long as it takes). Does not close fd.
void ReadOutputUntil(int fd, std::string& output, int timeoutMs,
                     const std::function<bool(const std::string&)>& enough);
