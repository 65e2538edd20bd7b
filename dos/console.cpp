/*
 * Gathers a line's parts in one shared buffer and sends them in a single write; a failure is
 * remembered for ConsoleFailed, and PrintLine also passes it to CheckIo.
 */
#include "dos/console.h"

#include <array>
#include <cstddef>

#include "dos/host.h"
#include "dos/run_error.h"

namespace {

bool StandardOutputFailed = false;

// The longest line is a 250-character home directory with a file name.
std::array<char, 512> Line;

// Two bytes stay free for CR LF: parts of 600 characters in all are cut to 510.
void AppendPart(std::size_t& used, std::string_view part) {
  for (char c : part)
    if (used < Line.size() - 2) Line[used++] = c;
}

}  // namespace

DosError WriteConsoleLine(std::string_view first, std::string_view second, std::string_view third) {
  std::size_t used = 0;
  AppendPart(used, first);
  AppendPart(used, second);
  AppendPart(used, third);
  Line[used++] = '\r';
  Line[used++] = '\n';
  DosError error = WriteStandardOutput({Line.data(), used});
  if (error.Failed()) StandardOutputFailed = true;
  return error;
}

bool ConsoleFailed() { return StandardOutputFailed; }

void PrintLine(std::string_view first, std::string_view second, std::string_view third) {
  CheckIo(WriteConsoleLine(first, second, third), "console output");
}
