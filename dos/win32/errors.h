// Windows's answers in DOS's terms.
#pragma once

#include "dos/dos_error.h"

// What the failed call was doing: a read or a write that fails is 100 or
// 101 whatever Windows says; names and opens keep Windows's number when DOS
// has the same one.
enum class IoStep { Open, Read, Write };

DosError DosErrorFor(unsigned long hostError, IoStep step);
