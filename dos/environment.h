// The process's environment block as DOS hands it over: NAME=value entries
// each ended by a zero byte, the block ended by an empty entry.
#pragma once

#include <string>
#include <string_view>

// Builds the block from a process environment, entries in their own order.
void LoadEnvironmentBlock(char** environment);
// Replaces the block with the given bytes (a final empty entry is added).
void SetEnvironmentBlock(std::string_view block);
// Builds a block from NAME=value texts, for callers that hold them as a list.
std::string MakeEnvironmentBlock(std::initializer_list<std::string_view> entries);

// The byte at offset, zero past the end, so a scan always meets an end.
unsigned char EnvironmentByte(std::size_t offset);

// The value of an entry whose name matches exactly (case-sensitive, as Linux
// names are), or false when none. The first entry wins, as with getenv.
bool FindEnvironmentValue(std::string_view name, std::string& value);
