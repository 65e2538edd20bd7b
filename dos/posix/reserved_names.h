// The names the Linux host keeps beside the bulletins in their directory:
// the lock file, and the temporary file written under the lock.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <string_view>

constexpr const char* LockFileName = ".hourplot.lock";
constexpr const char* LockedTemporaryName = ".hourplot-new";
// A bulletin of one of these names, in any case, is refused (5): the
// lookup of a name is case-blind, so .HOURPLOT.LOCK is the lock file.
constexpr std::array<std::string_view, 2> ReservedNames{LockFileName, LockedTemporaryName};

// The run's rules for what it finds under those names (replace.cpp), which
// the checker asks too. Whether someone who may not write the directory
// could open the lock file for writing: a run then puts a fresh one in its
// place.
bool LockFileOpenToOthers(const struct stat& lock, const struct stat& directory);
// Whether a run may remove what stands under the temporary file's name
// before it makes its own: no directory, and in a sticky directory only a
// file of the user the bulletin is written for, or in a directory of theirs.
bool LeftoverRemovable(const struct stat& leftover, const struct stat& directory, uid_t writtenFor);
