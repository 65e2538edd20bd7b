// DOS file names as every host receives them: checked once, here, and
// handed over zero-terminated in a fixed buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/dos_error.h"

constexpr std::uint8_t MaxDosNameLength = 79;

struct DosName {
  std::array<char, MaxDosNameLength + 1> text{};
  std::uint8_t length = 0;

  const char* Zero() const { return text.data(); }
  std::string_view View() const { return {text.data(), length}; }
};

constexpr bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

// Where the name's last level starts: past its drive and every separator.
std::size_t LastLevelStart(std::string_view name);

// Path not found (3) for an empty name, one over 79 characters or one
// ending in a separator; otherwise fills name.
DosError MakeDosName(std::string_view text, DosName& name);

// Whether the name holds a wildcard (* or ?): a pattern names no one file
// to create.
bool HasDosWildcard(std::string_view name);

// The device a name's last level stands for, as DOS takes it in any
// directory and with any extension (CON, NUL, AUX, PRN, COM1-9, LPT1-9,
// any case), spelt as in the name; empty for an ordinary file name.
std::string_view DosDeviceOf(std::string_view name);
