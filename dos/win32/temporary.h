// The names the Windows host gives its files beside a bulletin: the
// temporary files ~HPxxxx.TMP and the directory's lock file.
#pragma once

#include <array>
#include <string_view>

#include "dos/dos_name.h"

// Room for a 79-character directory and a file name of its own.
using HostName = std::array<char, MaxDosNameLength + 16>;

// The directory part of name: up to its last separator, or the drive's
// colon; empty for a name in the current directory.
std::string_view DirectoryOf(std::string_view name);

// directory followed by leaf, zero-terminated.
void JoinName(std::string_view directory, std::string_view leaf, HostName& joined);

// directory followed by ~HPxxxx.TMP, xxxx the number's low 16 bits in hex.
void MakeTemporaryName(std::string_view directory, unsigned number, HostName& temporary);

// Whether a directory entry is one of those temporary files (any case).
bool IsTemporaryName(std::string_view leaf);

// The lock file's own name, and whether a leaf is it (any case).
constexpr std::string_view LockFileName = "HOURPLOT.LCK";
bool IsLockFileName(std::string_view leaf);
