// What the DOS host's replacements need beyond the seam.
#pragma once

// Removes the temporary files of earlier runs of the bulletins this run
// has put in place; for the end of a good run.
void RemoveStaleTemporaries();
