/*
 * Turns the number of a failed Windows call into the DOS number to report, by what the call was
 * doing. Reads and writes collapse to fixed numbers; for opens, some Windows numbers are mapped by
 * hand and the rest pass through or become access denied.
 */
#include "dos/win32/errors.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Windows's error numbers below this are DOS's own extended error numbers.
constexpr unsigned long FirstNonDosError = 89;

constexpr unsigned long FileNotFoundError = 2;
constexpr unsigned long InvalidHandleError = 6;
constexpr unsigned long InvalidDriveError = 15;
constexpr unsigned long HandleDiskFullError = 39;
constexpr unsigned long DiskFullError = 112;
constexpr unsigned long InvalidNameError = 123;
constexpr unsigned long BadPathNameError = 161;
constexpr unsigned long FileNameTooLongError = 206;
constexpr unsigned long DirectoryNameInvalidError = 267;

}  // namespace

DosError DosErrorFor(unsigned long hostError, IoStep step) {
  if (step == IoStep::Read) return DiskReadError;
  if (step == IoStep::Write) return hostError == InvalidHandleError ? InvalidHandle : DiskWriteError;
  // Must come before the range test below: 15, 32, 33 and 39 are under 89 and would otherwise pass
  // through unchanged.
  switch (hostError) {
    case SharingViolationError:
    case LockViolationError:
      return AccessDenied;
    case HandleDiskFullError:
    case DiskFullError:
      return DiskWriteError;
    case InvalidDriveError:
    case InvalidNameError:
    case BadPathNameError:
    case FileNameTooLongError:
    case DirectoryNameInvalidError:
      return PathNotFound;
    default:
      break;
  }
  // 0 would read as success after a call that failed.
  if (hostError == 0 || hostError >= FirstNonDosError) return AccessDenied;
  // Only 1 to 88 get here, so the cast loses nothing.
  return DosError{static_cast<std::uint16_t>(hostError)};
}

DosError DosOpenErrorFor(unsigned long hostError, const DosName& name) {
  if (hostError == FileNotFoundError && name.length >= 2 && name.text[1] == ':') {
    const char root[] = {name.text[0], ':', '\\', '\0'};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return PathNotFound;
  }
  return DosErrorFor(hostError, IoStep::Open);
}
