#include "dos/posix/errors.h"

#include <cerrno>

DosError DosErrorFor(int hostError, IoStep step, bool directoryStands) {
  switch (hostError) {
    case ENOENT: {
      if (step == IoStep::Open) return directoryStands ? FileNotFound : PathNotFound;
      if (step == IoStep::Rename) return directoryStands ? DiskWriteError : PathNotFound;
      // An open handle has no name to be missing: the write itself failed.
      if (step == IoStep::SetMode) return DiskWriteError;
      return PathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return AccessDenied;
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case EXDEV:
      // Only a rename meets these: something not a file, or another file
      // system, stands where the bulletin goes.
      if (step == IoStep::Rename) return AccessDenied;
      break;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case EBADF:
      return InvalidHandle;
    default:
      break;
  }
  // No space, quota, file-size limit, broken pipe, device faults: DOS only
  // knows that the read or the write failed.
  return step == IoStep::Read ? DiskReadError : DiskWriteError;
}
