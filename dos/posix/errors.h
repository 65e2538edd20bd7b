// Linux's answers in DOS's terms.
#pragma once

#include "dos/dos_error.h"

// What the failed call was doing; the same errno means different things.
// SetMode and Rename are the steps that put a written bulletin in place.
enum class IoStep { Open, Read, Write, Close, SetMode, Rename };

// The DOS number for errno. For a missing file on Open, directoryStands
// tells "file not found" (its directory exists) from "path not found"; on
// Rename it tells a removed temporary file (the written bulletin is lost:
// 101) from a removed directory (path not found).
DosError DosErrorFor(int hostError, IoStep step, bool directoryStands = false);
