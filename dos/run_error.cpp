#include "dos/run_error.h"

#include "dos/console.h"
#include "dos/host.h"
#include "dos/short_string.h"

void StopWithRunError(DosError error, const char* location) {
  DiscardReplacement();
  ShortString<255> report("Runtime error ");
  const unsigned number = error.number % 1000U;
  report.Append(static_cast<char>('0' + number / 100));
  report.Append(static_cast<char>('0' + number / 10 % 10));
  report.Append(static_cast<char>('0' + number % 10));
  report.Append(" at ");
  report.Append(location);
  report.Append(".\r\n");
  if (ConsoleFailed() || WriteStandardOutput(report.View()).Failed()) WriteStandardError(report.View());
  ExitHost(static_cast<std::uint8_t>(error.number));
}

void CheckIo(DosError error, const char* location) {
  if (error.Failed()) StopWithRunError(error, location);
}
