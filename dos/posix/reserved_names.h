// The names the Linux host keeps beside the bulletins in their directory:
// the lock file, and the temporary file written under the lock.
#pragma once

#include <array>
#include <string_view>

constexpr const char* LockFileName = ".hourplot.lock";
constexpr const char* LockedTemporaryName = ".hourplot-new";
// A bulletin of one of these names, in any case, is refused (5): the
// lookup of a name is case-blind, so .HOURPLOT.LOCK is the lock file.
constexpr std::array<std::string_view, 2> ReservedNames{LockFileName, LockedTemporaryName};
