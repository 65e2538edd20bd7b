// The run-time error report: the run stops at the first failed operation.
#pragma once

#include "dos/dos_error.h"

// Prints "Runtime error NNN at LOCATION." on standard output (standard
// error when standard output itself failed), removes a half-written
// output, and ends the process with the number as exit code.
[[noreturn]] void StopWithRunError(DosError error, const char* location);

// Stops when error is not 0.
void CheckIo(DosError error, const char* location);
