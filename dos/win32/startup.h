// What the Windows host's start-up takes apart, for its tests.
#pragma once

#include <string_view>

// The raw command line after the program's name, which runs to the closing
// quote when it starts with one and to the first blank or tab otherwise;
// what follows is the tail as typed, quotes and all.
std::string_view CommandTailOf(std::string_view commandLine);
