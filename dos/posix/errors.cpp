#include "dos/posix/errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "dos/posix/names.h"

namespace {

bool ParentIsDirectory(const char* hostPath) {
  HostPath parent;
  if (!HostDirectoryOf(hostPath, parent)) return false;
  struct stat info {};
  return stat(parent.text.data(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DosError DosErrorFor(int hostError, IoStep step, const char* hostPath) {
  switch (hostError) {
    case ENOENT: {
      const bool directoryStands = hostPath != nullptr && ParentIsDirectory(hostPath);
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
