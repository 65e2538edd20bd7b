// Linux's answers in DOS's terms.
#pragma once

#include "dos/dos_error.h"

// What the failed call was doing; the same errno means different things.
enum class IoStep { Open, Read, Write, Close };

// The DOS number for errno. For a missing file on Open, hostPath tells
// "file not found" (its directory exists) from "path not found".
DosError DosErrorFor(int hostError, IoStep step, const char* hostPath = nullptr);
