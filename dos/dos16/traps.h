// Interrupts the program takes over while it runs: processor exceptions
// end the run with a report instead of hanging the machine, a critical
// error fails the call instead of asking the console "Abort, Retry, Fail?",
// and Ctrl-C does not end the run behind the program's back.
#pragma once

#include "dos/dos_error.h"

#include <cstdint>

// Set by the critical-error handler; CallDos clears it before each call.
extern "C" volatile std::uint8_t CriticalErrorSeen;

void InstallTraps();
// Puts back the vectors DOS does not restore itself; before every exit.
void RemoveTraps();

// For a call during which a critical error came: 150 and up, by the
// device's error code (150 write-protected, 152 drive not ready, ...).
DosError CriticalError();
