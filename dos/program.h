// Start and end of the program, the same on every host.
#pragma once

#include <cstdint>

// The open mode of record files: read/write access, deny-none sharing.
constexpr std::uint8_t ReadWriteDenyNone = 0x42;

// Before anything else: takes the host's environment block and command
// tail, and sets the open mode of record files.
void StartProgram(int argumentCount, char** arguments, std::uint8_t recordFileMode);
[[noreturn]] void EndProgram(std::uint8_t exitCode);

// Set once at start-up, before any file is opened.
void SetRecordFileMode(std::uint8_t openMode);
