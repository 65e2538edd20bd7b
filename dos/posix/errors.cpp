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
    case ENOENT:
      return step == IoStep::Open && hostPath != nullptr && ParentIsDirectory(hostPath) ? FileNotFound : PathNotFound;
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
