// Runs that write into one directory take turns.
#pragma once

#include "dos/dos_error.h"
#include "dos/dos_name.h"

// Holds the lock of the bulletin's directory until the process ends,
// waiting up to 30 s for a run that holds it (then access denied), and
// removes the temporary files killed runs left there. Again for the same
// directory it does nothing; for another, the first is let go.
DosError LockDirectory(const DosName& bulletin);

// Lets the lock go now, where the end of the process would: for tests that
// look at the directory afterwards.
void UnlockDirectory();
