// The command tail: DOS hands a program one line, not an argument vector.
#pragma once

#include <string_view>

#include "dos/short_string.h"

// Joins the arguments by one blank, as the shell's command line stood.
void SetCommandTail(int argumentCount, char** arguments);
void SetCommandTail(std::string_view tail);
// Words of the tail, split at bytes up to 0x20.
int ParamCount();
// Word number (from 1), exactly as typed; empty past the last.
ShortString<255> ParamStr(int number);
