// Bulletins on Linux: written to a temporary file in the bulletin's own
// directory, synced, then renamed over the old one and the directory
// synced, so a bulletin is always last night's or the new one, whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"

namespace {

// The one replacement that may be pending, so the error stop can clean up.
struct Replacement {
  HostPath target;
  HostPath temporary;
  int handle = -1;
  bool pending = false;
};
Replacement Pending;

mode_t DefaultCreateMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

DosError SyncDirectory(const HostPath& directory) {
  if (int fault = InjectedFault("sync directory")) return DosErrorFor(fault, IoStep::Write);
  int handle = open(directory.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return DosErrorFor(errno, IoStep::Write);
  int result = fsync(handle);
  int syncError = errno;
  close(handle);
  // Some file systems cannot sync a directory; the rename stands regardless.
  if (result != 0 && syncError != EINVAL && syncError != EROFS) return DosErrorFor(syncError, IoStep::Write);
  return NoError;
}

}  // namespace

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.handle = -1;
  if (DosError error = ResolveDosName(name, Pending.target); error.Failed()) return error;
  // Keep the bits of the bulletin being replaced; a new one gets the usual
  // ones for a created file.
  struct stat existing {};
  const bool replacing = lstat(Pending.target.text.data(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) return AccessDenied;
  const mode_t mode = replacing && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : DefaultCreateMode();
  if (!HostDirectoryOf(Pending.target.View(), Pending.temporary) || !Pending.temporary.Append("/.hourplot-XXXXXX"))
    return PathNotFound;
  if (int fault = InjectedFault("create text file"))
    return DosErrorFor(fault, IoStep::Open, Pending.temporary.text.data());
  int handle = mkostemp(Pending.temporary.text.data(), O_CLOEXEC);  // O_EXCL: follows no link
  if (handle < 0) return DosErrorFor(errno, IoStep::Open, Pending.temporary.text.data());
  Pending.handle = handle;
  Pending.pending = true;
  file.value = static_cast<std::uintptr_t>(handle);
  file.open = true;
  if (int fault = InjectedFault("set file mode")) return DosErrorFor(fault, IoStep::Open);
  if (fchmod(handle, mode) != 0) return DosErrorFor(errno, IoStep::Open);
  return NoError;
}

DosError WriteHostFile(DosHandle& file, const void* bytes, std::uint16_t size) {
  const auto* next = static_cast<const char*>(bytes);
  std::size_t count = size;
  while (count > 0) {
    if (int fault = InjectedFault("write text file")) return DosErrorFor(fault, IoStep::Write);
    ssize_t n = write(static_cast<int>(file.value), next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFor(errno, IoStep::Write);
    if (n == 0) return DiskWriteError;
    next += n;
    count -= static_cast<std::size_t>(n);
  }
  return NoError;
}

DosError CommitHostFile(DosHandle& file) {
  if (int fault = InjectedFault("sync text file")) return DosErrorFor(fault, IoStep::Write);
  if (fsync(static_cast<int>(file.value)) != 0) return DosErrorFor(errno, IoStep::Write);
  return NoError;
}

DosError InstallReplacement(DosHandle& file) {
  const int handle = static_cast<int>(file.value);
  file.open = false;
  Pending.handle = -1;
  int fault = InjectedFault("close text file");
  if (close(handle) != 0 && fault == 0) fault = errno;
  if (fault != 0) return DosErrorFor(fault, IoStep::Close);
  if (int renameFault = InjectedFault("rename text file")) return DosErrorFor(renameFault, IoStep::Open);
  if (rename(Pending.temporary.text.data(), Pending.target.text.data()) != 0) return DosErrorFor(errno, IoStep::Open);
  Pending.pending = false;
  HostPath directory;
  if (!HostDirectoryOf(Pending.target.View(), directory)) return NoError;
  return SyncDirectory(directory);
}

void DiscardReplacement() {
  if (!Pending.pending) return;
  if (Pending.handle >= 0) close(Pending.handle);
  Pending.handle = -1;
  unlink(Pending.temporary.text.data());
  Pending.pending = false;
}
