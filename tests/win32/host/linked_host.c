/*
 * A host linked against tarvex.dll's import library with the header's
 * declarations, as a C or C++ program built with mingw (or MSVC) is: it
 * only links when the import library has the __stdcall names the header's
 * declarations ask for, and only runs when the DLL's functions pop their
 * arguments as those declarations expect. No server is needed: the calls
 * are the ones that answer without a connection.
 */
#include <stdio.h>

#include "tarvex.h"

static int g_calls = 0;

static void TARVEX_CALLBACK OnStatus(const char* line, void* context) {
  (void)line;
  (void)context;
  ++g_calls;
}

int main(void) {
  int failures = 0;
  SetStatusListener(OnStatus, &g_calls);
  /* Every call in a loop: a convention mismatch moves the stack a little
   * each time, and the loop's own variables show it. */
  for (int32_t round = 1; round <= 1000; ++round) {
    if (RecvPopCount() != 0) ++failures;
    char* subject = RecvPopSubject(round);
    if (subject == NULL || HostStringByteLen(subject) != 0 || subject[0] != '\0') ++failures;
    FreeHostString(subject);
    if (DelPopMail(round) != 0) ++failures;
  }
  SetStatusListener(NULL, NULL);
  if (g_calls != 0) ++failures;  /* no window was open, so no status line */
  printf("%s (%d failed calls)\n", failures == 0 ? "passed" : "FAILED", failures);
  return failures == 0 ? 0 : 1;
}
