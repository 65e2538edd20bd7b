// DOS file names on a Linux file system.
//
// "\" and "/" both separate levels. A leading drive "X:" stands for the host
// directory in HOURPLOT_DRIVE_X; without a drive a leading separator means
// the root, anything else the current directory. Each level is matched
// without regard to ASCII case, since DOS names arrive upper-cased and the
// files on disk are usually lower case: an exact match wins, else the first
// case-insensitive match in byte order, else the name as given.
#pragma once

#include <string>
#include <string_view>

constexpr std::size_t MaxDosNameLength = 79;

// 0 and the host path, or a DOS error number: 3 for an unknown drive, a
// missing directory, a name over 79 characters or one ending in a separator.
int ResolveDosName(std::string_view dosName, std::string& hostPath);

// The host directory that holds hostPath: "." for a bare name.
std::string HostDirectoryOf(const std::string& hostPath);
