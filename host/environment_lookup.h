// The board's home directory, from QXPATH in the environment block.
#pragma once

#include <cstdint>

#include "dos/short_string.h"

using EnvironmentText = ShortString<250>;

// Empty, or the last QXPATH value upper-cased, ending in a backslash.
extern EnvironmentText BasePath;
// Offset of the next entry in the environment block.
extern std::uint16_t EnvironmentCursor;

void RewindEnvironment();
// Reads the next NAME=value entry, upper-cased with every "=" left out;
// false at the empty entry that ends the block.
bool NextEnvironmentEntry(EnvironmentText& name, EnvironmentText& value);
void LookupBasePath();
