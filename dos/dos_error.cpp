#include "dos/dos_error.h"

#include "dos/dos_name.h"

#include <sys/stat.h>
#include <cerrno>

namespace {

bool ParentIsDirectory(const std::string& hostPath) {
  struct stat info {};
  return stat(HostDirectoryOf(hostPath).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int DosErrorFor(int hostError, IoStep step, const std::string& hostPath) {
  switch (hostError) {
    case ENOENT:
      return step == IoStep::Open && ParentIsDirectory(hostPath) ? FileNotFound : PathNotFound;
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
