// Start of the program, the same on every host; it ends by returning from
// main or, on an error, in the run-time error report.
#pragma once

#include <cstdint>

// Before anything else: takes the host's environment block and command
// tail, and sets the open mode of record files.
void StartProgram(int argumentCount, char** arguments, std::uint8_t recordFileMode);
