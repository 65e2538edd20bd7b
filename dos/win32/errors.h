// Windows's answers in DOS's terms.
#pragma once

#include "dos/dos_error.h"
#include "dos/dos_name.h"

// What the failed call was doing: a read or a write that fails is 100 or
// 101 whatever Windows says; names and opens keep Windows's number when DOS
// has the same one.
enum class IoStep { Open, Read, Write };

// Another process has the file open without sharing, or a range of it
// locked: what a held bulletin or lock file answers.
constexpr unsigned long SharingViolationError = 32;
constexpr unsigned long LockViolationError = 33;

DosError DosErrorFor(unsigned long hostError, IoStep step);

// For a failed open or create of name: as DosErrorFor, and a drive that
// does not exist is path not found, as Windows and DOS say (wine says file
// not found for a name in the root of one).
DosError DosOpenErrorFor(unsigned long hostError, const DosName& name);
