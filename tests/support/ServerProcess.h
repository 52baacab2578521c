// What the private test servers (CDovecotServer, CSmtpTestServer) share to
// come up: a folder of their own, and the program that starts them run
// without a shell while its report is read from a pipe.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A fresh folder "tarvex-NAME-XXXXXX" under $TMPDIR (or /tmp). Throws
// std::runtime_error "WHO: mkdtemp failed" when it cannot be made.
std::string MakeServerFolder(const std::string& name, const std::string& who);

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
