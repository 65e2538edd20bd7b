// Test builds can make any I/O operation of a run fail on purpose; the
// shipped program's hook always answers 0.
#pragma once

// Called before every host I/O call with the operation's name; returns the
// errno to fail it with, or 0 to let it run.
int InjectedFault(const char* operation);
