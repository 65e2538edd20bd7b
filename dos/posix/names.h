// DOS file names on a Linux file system.
//
// "\" and "/" both separate levels. A leading drive "X:" stands for the host
// directory in HOURPLOT_DRIVE_X; without a drive a leading separator means
// the root, anything else the current directory. Each level is matched
// without regard to ASCII case, since DOS names arrive upper-cased and the
// files on disk may be either: an exact match wins, else the first
// case-insensitive match in byte order, else the name as given.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/dos_name.h"

struct HostPath {
  std::array<char, 4096> text{};
  std::size_t length = 0;

  std::string_view View() const { return {text.data(), length}; }
  // False when it would not fit; the path is then unchanged.
  bool Append(std::string_view part);
  bool Assign(std::string_view part);
};

// 0 and the host path, or a DOS error number: 3 for an unknown drive, a
// missing directory, or a path too long for the host.
DosError ResolveDosName(const DosName& name, HostPath& hostPath);

// The host directory that holds hostPath: "." for a bare name.
bool HostDirectoryOf(std::string_view hostPath, HostPath& directory);

// Forgets what earlier lookups learnt of the directories; for tests that
// change a tree between runs in one process.
void ForgetResolvedNames();
