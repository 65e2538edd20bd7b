// Standard output, one whole line at a time.
#pragma once

#include <string_view>

// Writes text and CR LF at once, unbuffered, so a failure shows at the line
// that caused it. Returns 0 or a DOS error number.
int WriteConsoleLine(std::string_view text);
// True once a write to standard output has failed.
bool ConsoleFailed();
// Writes a line and stops the run with the error report if it fails.
void PrintLine(std::string_view text);
