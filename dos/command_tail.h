// The command tail: DOS hands a program one line, not an argument vector.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/short_string.h"

// Splits the tail into words at bytes up to 0x20, once.
void SplitCommandTail(std::string_view tail);
// How many words the tail holds.
std::int16_t CommandWordCount();
// Word number (from 1), exactly as typed; empty past the last.
std::string_view CommandWord(std::int16_t number);
