// Shared set-up of the fuzz harnesses: a scratch board on a memory file
// system where there is one, drive C mapped to it, console to /dev/null.
#pragma once

#include <string>

const std::string& FuzzBoard();
void WriteFuzzFile(const std::string& relative, const unsigned char* data, std::size_t size);
