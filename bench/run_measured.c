/* Runs a program and reports its wall time and peak memory.
 *
 *   bench_run_measured PROGRAM [ARGUMENTS...]
 *
 * The program is started with fork and execv (no shell), its standard
 * output passed through; once it has ended this prints, as the last line,
 * "MEASURED seconds peak-rss-bytes exit-code cpu-seconds" (user + system
 * time of the program). It is a small process of its
 * own so that the peak memory the kernel reports for the child is the
 * child's: a child forked straight from a large process (Python, which also
 * uses vfork) inherits that process's size as its starting peak.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  fflush(stdout);
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  const double seconds = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                     (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
  printf("MEASURED %.6f %ld %d %.6f\n", seconds, usage.ru_maxrss * 1024L, code, cpu);
  return 0;
}
