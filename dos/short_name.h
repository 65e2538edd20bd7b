// What DOS makes of a file name (one level, no directory).
#pragma once

#include <string_view>

// True when c is one of set. (Loops of their own: the DOS build has no
// C library to search with.)
bool IsOneOf(char c, std::string_view set);
// The position of the first of set in text, or text's size.
std::size_t FindFirstOf(std::string_view text, std::string_view set);

// At most 8 characters, then at most one dot and 3 more, none of the
// characters DOS refuses or takes as a pattern.
bool IsShortDosName(std::string_view name);
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension: a
// create opens the device.
bool IsDosDeviceName(std::string_view name);
