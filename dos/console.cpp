#include "dos/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/dos_error.h"
#include "dos/fault.h"
#include "dos/run_error.h"

namespace {
bool StandardOutputFailed = false;
}

int WriteConsoleLine(std::string_view text) {
  std::string line(text);
  line.append("\r\n");
  const char* bytes = line.data();
  std::size_t count = line.size();
  while (count > 0) {
    int fault = InjectedFault("console line");
    ssize_t n = fault != 0 ? -1 : write(STDOUT_FILENO, bytes, count);
    if (n < 0 && fault == 0 && errno == EINTR) continue;
    if (n <= 0) {
      StandardOutputFailed = true;
      return n == 0 ? DiskWriteError : DosErrorFor(fault != 0 ? fault : errno, IoStep::Write);
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool ConsoleFailed() { return StandardOutputFailed; }

void PrintLine(std::string_view text) {
  if (int error = WriteConsoleLine(text)) StopWithRunError(error, "console output");
}
