// Ctrl-C, Ctrl-Break, the console's closing and the system's shutdown
// reach the program on a thread of their own:
// the run and the handler take turns at the pending replacement.
#pragma once

// Once, before the first temporary file is made: a stop then removes it and
// ends the process with STATUS_CONTROL_C_EXIT, as the system's own does.
// A process told to ignore Ctrl-C (started so) goes on ignoring it.
void CatchConsoleStops();

// Around every step that makes, writes, moves or removes the temporary
// file. Not reentrant.
void EnterReplacement();
void LeaveReplacement();

// Defined beside the replacement: closes and removes a temporary file not
// yet in place. Called with the replacement entered.
void RemovePendingTemporary();
