// DOS file names on a Linux file system.
//
// "\" and "/" both separate levels. A leading drive "X:" stands for the host
// directory in HOURPLOT_DRIVE_X; without a drive a leading separator means
// the root, anything else the current directory. Each level is matched
// without regard to ASCII case, since DOS names arrive upper-cased and the
// files on disk may be either: an exact match wins, else the upper-case
// spelling, else the first case-insensitive match in byte order, else the
// name as given.
//
// The drive's own path is opened from "/" (or the current directory)
// under the same rule: in one call that meets no link at all where the
// kernel can, else one level at a time, so a board user's link above the
// drive (its home holds the emulator's drive, often) steers no root run.
//
// A name is resolved from the drive root's handle one level at a time,
// never by a path string: each directory is opened relative to the one
// before without following a symbolic link, and a link is followed only
// under the link rule. A run as root can thus not be sent elsewhere by a
// link or a directory swapped in by the board's user.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/dos_name.h"

// Where a file is: the handle of the directory that holds it, and its name
// there as spelt on disk. The handle is the run's own (kept for the run)
// unless owned, when this value closes it.
struct HostName {
  int directory = -1;
  bool owned = false;
  std::array<char, 256> name{};
  std::size_t length = 0;
  // What the lookup of the last level saw there, if it looked just now:
  // FollowLinks starts from it rather than look again.
  struct stat seen {};
  bool seenNow = false;
  bool seenExists = false;
  // Set by FollowLinks: the chain passed a link of another user's, whose
  // owner the file is written for.
  bool foreign = false;
  uid_t foreignOwner = 0;
  // The level of the drive's own path, above every DOS level, where a link
  // the rule refuses stands (its host path, cut to fit), or empty.
  std::array<char, 128> driveRefused{};

  HostName() = default;
  HostName(const HostName&) = delete;
  HostName& operator=(const HostName&) = delete;
  ~HostName() { Release(); }
  const char* Name() const { return name.data(); }
  // Closes an owned handle; the value then names nothing.
  void Release();
  // Hands the handle to the caller, who closes it: the run's own handles
  // are duplicated, so that the caller's outlives the cache.
  int TakeDirectory();
};

// 0 and where the file is, or a DOS error number: 3 for an unknown drive,
// a missing directory, or a name too long for the host; 5 for a directory
// level, or a level of the drive's own path, that is a link the rule
// refuses.
DosError ResolveDosName(const DosName& name, HostName& place);

// The link rule: a symbolic link is followed only when it belongs to the
// running user or to root, or when it and every other foreign link of its
// chain belong to the owner of what the chain leads to, and that owner may
// write the directory it is in. What a chain has met so far.
struct LinkChain {
  bool foreign = false;
  uid_t owner = 0;
  int hops = 0;
};

// While a symbolic link stands at place, follows it under the rule; place
// then names what the chain leads to (its handle owned when it moved), and
// info is what stands there (exists false when nothing does: a dangling
// chain, or no file at all). A refused link is 5.
DosError FollowLinks(HostName& place, struct stat& info, bool& exists);

// Forgets what earlier lookups learnt of the directories and closes their
// handles; for tests that change a tree between runs in one process.
void ForgetResolvedNames();
// How often they were forgotten: a handle the lookups keep stands for one
// directory only as long as this stays the same.
unsigned ResolvedNamesForgotten();
