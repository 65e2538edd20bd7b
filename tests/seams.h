// What the unit tests reach directly: the Linux host's test seams, and
// DOS error numbers compared and printed as numbers.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/posix/testing.h"

inline bool operator==(DosError error, int number) { return error.number == number; }
inline std::ostream& operator<<(std::ostream& out, DosError error) { return out << "DOS error " << error.number; }

// A block of NAME=value entries, each ended by a zero byte, the block by
// an empty entry.
inline std::string MakeEnvironmentBlock(std::initializer_list<std::string_view> entries) {
  std::string block;
  for (std::string_view entry : entries) {
    block.append(entry);
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}
