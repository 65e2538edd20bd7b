#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dos/win32/console_stop.h"

namespace {

constexpr DWORD ControlCExit = 0xC000013AUL;  // STATUS_CONTROL_C_EXIT

SRWLOCK Replacement = SRWLOCK_INIT;
bool StopsCaught = false;

// The handler keeps the replacement entered to the end: the run's thread
// waits at its next step, and the process ends under it.
BOOL WINAPI StopRun(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      EnterReplacement();
      RemovePendingTemporary();
      ExitProcess(ControlCExit);
    default:
      return FALSE;
  }
}

}  // namespace

void CatchConsoleStops() {
  if (StopsCaught) return;
  StopsCaught = true;
  (void)SetConsoleCtrlHandler(StopRun, TRUE);
}

void EnterReplacement() { AcquireSRWLockExclusive(&Replacement); }

void LeaveReplacement() { ReleaseSRWLockExclusive(&Replacement); }
