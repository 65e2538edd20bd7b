/*
 * Ends the run on a failed operation: drops the pending output, reports the error and exits with
 * its number.
 */
#include "dos/run_error.h"

#include "dos/console.h"
#include "dos/host.h"
#include "dos/short_string.h"

void StopWithRunError(DosError error, const char* location) {
  DiscardReplacement();
  ShortString<255> report("Runtime error ");
  // Three digits at all times: 5 prints as 005.
  AppendNumber(report, error.number % 1000U, 10, 3);
  report.Append(" at ");
  report.Append(location);
  report.Append(".\r\n");
  if (ConsoleFailed() || WriteStandardOutput(report.View()).Failed()) WriteStandardError(report.View());
  ExitHost(static_cast<std::uint8_t>(error.number));
}

void CheckIo(DosError error, const char* location) {
  if (error.Failed()) StopWithRunError(error, location);
}
