// Standard output, one whole line at a time.
#pragma once

#include <string_view>

#include "dos/dos_error.h"

// Writes the parts and CR LF in one piece, so a failure shows at the line
// that caused it.
DosError WriteConsoleLine(std::string_view first, std::string_view second = {}, std::string_view third = {});
// True once a write to standard output has failed.
bool ConsoleFailed();
// Writes a line and stops the run with the error report if it fails.
void PrintLine(std::string_view first, std::string_view second = {}, std::string_view third = {});
