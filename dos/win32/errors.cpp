#include "dos/win32/errors.h"

namespace {

// Windows's error numbers below this are DOS's own extended error numbers.
constexpr unsigned long FirstNonDosError = 89;

constexpr unsigned long InvalidHandleError = 6;
constexpr unsigned long InvalidDriveError = 15;
constexpr unsigned long SharingViolationError = 32;
constexpr unsigned long LockViolationError = 33;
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
  return DosError{static_cast<std::uint16_t>(hostError)};
}
