#include "dos/posix/fault.h"

#ifdef HOURPLOT_TESTING
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
long OperationCount = 0;

long NumberFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}
}  // namespace

// HOURPLOT_FAULT_AT=N fails the Nth operation (from 1) with errno
// HOURPLOT_FAULT_ERRNO; HOURPLOT_FAULT_TRACE=1 lists every operation on
// standard error, so a test can count them. HOURPLOT_FAULT_STOP_AT=N stops
// the process (SIGSTOP) just before the Nth operation, so a test can change
// the files or send a signal at a known step and then let it go on.
int InjectedFault(const char* operation) {
  ++OperationCount;
  if (NumberFromEnvironment("HOURPLOT_FAULT_TRACE") != 0) {
    char line[128];
    int n = std::snprintf(line, sizeof line, "io %ld %s\n", OperationCount, operation);
    if (n > 0 && write(STDERR_FILENO, line, static_cast<std::size_t>(n)) < 0) return 0;
  }
  if (OperationCount == NumberFromEnvironment("HOURPLOT_FAULT_STOP_AT")) raise(SIGSTOP);
  if (OperationCount == NumberFromEnvironment("HOURPLOT_FAULT_AT"))
    return static_cast<int>(NumberFromEnvironment("HOURPLOT_FAULT_ERRNO"));
  return 0;
}
#else
int InjectedFault(const char* /*operation*/) { return 0; }
#endif
