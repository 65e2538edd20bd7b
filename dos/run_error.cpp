#include "dos/run_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/console.h"
#include "dos/text_file.h"

namespace {

bool WriteWhole(int handle, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(handle, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void StopWithRunError(int number, const char* location) {
  DiscardPendingOutput();
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number % 1000);
  std::string report = std::string("Runtime error ") + digits + " at " + location + ".\r\n";
  if (ConsoleFailed() || !WriteWhole(STDOUT_FILENO, report)) WriteWhole(STDERR_FILENO, report);
  std::exit(number);
}

void CheckIo(int error, const char* location) {
  if (error != 0) StopWithRunError(error, location);
}
