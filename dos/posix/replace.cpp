// Bulletins on Linux: written to a temporary file in the bulletin's own
// directory, synced, then renamed over the old one, so a bulletin is always
// last night's or the new one, whole. Every step is made relative to the
// directory's handle, never by a path: no directory or link swapped in
// during the run can send a write, a rename or a removal elsewhere.
//
// Runs that write into one directory take turns: the first replacement
// locks the directory until the process ends (a write lock on the lock
// file ".hourplot.lock" there, which only a user who may write the
// directory can open for writing), so the plain and the colour bulletin
// there always come from one run. Under the lock the temporary file has one
// fixed name, so whatever a killed run left under it is removed by the
// next. A stop by SIGTERM, SIGINT, SIGHUP or SIGQUIT removes the pending
// temporary file before it stops.
//
// The state of the one replacement, as the fields hold it:
//   none pending   Pending.handle -1, TemporaryExists 0; Locked may hold
//                  the directory of an earlier bulletin, locked or not.
//   created        the temporary file stands in Locked.directory under
//                  Pending.temporary; Pending.handle is open on it and
//                  TemporaryExists is 1, so the stop signals remove it.
//   closed         InstallReplacement has closed Pending.handle (-1) and
//                  the file still stands (TemporaryExists 1) until the
//                  rename puts it in place, or the stop removes it.
// After the rename, or the removal, none is pending again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"
#include "dos/posix/reserved_names.h"

namespace {

struct Replacement {
  std::array<char, 256> target{};    // the bulletin's name in Locked.directory, or what its link names
  std::array<char, 32> temporary{};  // the temporary file's name there
  int handle = -1;
  bool pending = false;
};
Replacement Pending;
// What the signal handler reads: set only while Pending.temporary names a
// file this run created in SignalDirectory and has not yet renamed or
// removed.
volatile sig_atomic_t TemporaryExists = 0;
int SignalDirectory = -1;

// The directory that receives the replacements, open for the rest of the
// run: it carries the lock, and its sync makes a rename last.
struct LockedDirectory {
  int directory = -1;
  int lockFile = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool locked = false;  // false on a file system without such locks
};
LockedDirectory Locked;

// The first rename of a run leaves its directory sync to the second (or to
// the stop, when the second fails): one sync makes both last.
int Installed = 0;
bool RenameUnsynced = false;

constexpr std::array<int, 4> StopSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};
bool StopSignalsCaught = false;

// Only async-signal-safe calls: unlinkat through the directory's handle,
// then the signal again, now with its default action (SA_RESETHAND), which
// takes effect as soon as the handler returns.
void RemoveTemporaryAndStop(int signalNumber) {
  if (TemporaryExists != 0) unlinkat(SignalDirectory, Pending.temporary.data(), 0);
  raise(signalNumber);
}

// Called with the stop signals blocked.
void CatchStopSignals() {
  if (StopSignalsCaught) return;
  StopSignalsCaught = true;
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndStop;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (int signalNumber : StopSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : StopSignals) {
    // A signal ignored from the start (nohup) stays ignored. The caller
    // blocks them meanwhile, and one that came is dropped with SIG_IGN.
    struct sigaction before {};
    if (sigaction(signalNumber, &action, &before) == 0 && before.sa_handler == SIG_IGN)
      (void)sigaction(signalNumber, &before, nullptr);
  }
}

mode_t DefaultCreateMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A failed sync is a write that did not reach the disk; a directory that
// cannot be synced at all (one only searchable, or such a file system) is
// no failure, the rename stands.
DosError SyncDirectory() {
  RenameUnsynced = false;
  if (Locked.directory < 0) return NoError;
  if (InjectedFault("sync directory") != 0) return DiskWriteError;
  if (fsync(Locked.directory) != 0 && errno != EINVAL && errno != EROFS && errno != EBADF) return DiskWriteError;
  return NoError;
}

// Waits for any other run that holds the directory, up to LockPatience:
// a run takes milliseconds, so one that holds it longer has hung or been
// stopped, and this run gives up with access denied (as DOS does for a file
// another program holds) rather than queue up behind it night after night.
int LockPatienceSeconds() {
#ifdef HOURPLOT_TESTING
  if (const char* seconds = std::getenv("HOURPLOT_LOCK_SECONDS")) return std::atoi(seconds);
#endif
  return 30;
}

// The lock file, made by whichever run comes first: writable by exactly
// those the directory's own write bits let write it, and theirs, so that a
// root run leaves one the board's user can still take, and one who may only
// read the directory can hold no lock. A file found there is only opened.
DosError OpenLockFile() {
  const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int file = openat(Locked.directory, LockFileName, flags);
  // Two runs of the first night may both find none: the one that does not
  // make it opens the other's.
  for (int tries = 0; file < 0 && errno == ENOENT && tries < 3; ++tries) {
    file = openat(Locked.directory, LockFileName, flags | O_CREAT | O_EXCL, 0600);
    if (file < 0) {
      if (errno == EEXIST) file = openat(Locked.directory, LockFileName, flags);
      continue;
    }
    struct stat directory {};
    if (fstat(Locked.directory, &directory) == 0) {
      const mode_t writers = directory.st_mode & 0222;
      // Where the owner may not be given away the file stays the run's;
      // either way it serves as the lock.
      const bool given = fchown(file, directory.st_uid, directory.st_gid) == 0;
      const bool moded = fchmod(file, writers | writers << 1U) == 0;
      (void)given;
      (void)moded;
    }
  }
  if (file < 0) return errno == ELOOP ? AccessDenied : DosErrorFor(errno, IoStep::Open, true);
  struct stat info {};
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    return AccessDenied;
  }
  Locked.lockFile = file;
  return NoError;
}

DosError TakeLock();

// The directory's handle becomes the run's, and its lock is taken.
DosError LockDirectory(int directory, const struct stat& info) {
  if (Locked.directory >= 0) {
    if (RenameUnsynced)
      if (DosError error = SyncDirectory(); error.Failed()) return error;
    close(Locked.directory);
    if (Locked.lockFile >= 0) close(Locked.lockFile);
  }
  Locked = LockedDirectory{directory, -1, info.st_dev, info.st_ino, false};
  DosError error = TakeLock();
  if (error.Failed()) {
    // Nothing is written there: a later replacement looks again.
    close(Locked.directory);
    if (Locked.lockFile >= 0) close(Locked.lockFile);
    Locked = LockedDirectory{};
  }
  return error;
}

// An open-file-description write lock: released when the process ends,
// however it ends, and held only through a handle open for writing.
DosError TakeLock() {
  if (DosError error = OpenLockFile(); error.Failed()) return error;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const timespec pause{0, 20000000L};  // 20 ms
  const int patience = LockPatienceSeconds() * 50;
  for (int waited = 0; fcntl(Locked.lockFile, F_OFD_SETLK, &lock) != 0;) {
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return NoError;  // the run goes on unlocked
    if (errno != EINTR && errno != EAGAIN && errno != EACCES) return DosErrorFor(errno, IoStep::Open, true);
    if (errno != EINTR && ++waited > patience) return AccessDenied;
    nanosleep(&pause, nullptr);
  }
  Locked.locked = true;
  return NoError;
}

// The target: the file the bulletin's name stands for, its own name or the
// end of its chain of links (so that a link stays a link and the file it
// names gets the new bulletin), in a directory this run has locked. What
// stands there is looked at again once the lock is taken, since the run
// that held it may have changed it.
DosError FindTarget(const DosName& name, HostName& place, struct stat& existing, bool& replacing) {
  for (int look = 0; look < 3; ++look) {
    if (DosError error = ResolveDosName(name, place); error.Failed()) return error;
    if (DosError error = FollowLinks(place, existing, replacing); error.Failed()) return error;
    struct stat directory {};
    if (fstat(place.directory, &directory) != 0) return DosErrorFor(errno, IoStep::Open);
    if (Locked.directory >= 0 && directory.st_dev == Locked.device && directory.st_ino == Locked.inode) {
      std::memcpy(Pending.target.data(), place.name.data(), place.name.size());
      return NoError;
    }
    const int handle = place.TakeDirectory();
    if (handle < 0) return DosErrorFor(errno, IoStep::Open);
    if (DosError error = LockDirectory(handle, directory); error.Failed()) return error;
  }
  return AccessDenied;  // its links move each time it looks
}

// Only a regular file is replaced, and only one the running user may
// write: as on DOS, creating over a read-only file is access denied, and
// so it is for a file with no write permission at all, even for root.
DosError CheckReplaceable(const struct stat& existing, bool replacing) {
  // A bulletin of the host's own names would be removed as a leftover, or
  // be taken for the lock.
  const std::string_view target(Pending.target.data());
  if (target == LockFileName || target == LockedTemporaryName) return AccessDenied;
  if (!replacing) return NoError;
  if (!S_ISREG(existing.st_mode) || (existing.st_mode & 0222) == 0) return AccessDenied;
  if (faccessat(Locked.directory, Pending.target.data(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    return DosErrorFor(errno, IoStep::Open, true);
  return NoError;
}

// The temporary file, made with O_EXCL (it follows no link) while the stop
// signals wait, so that the handler knows of every temporary file there is.
// Under the lock its name is fixed, and what a killed run left there goes
// first; without a lock the name is the process's own.
DosError CreateTemporary(int& handle) {
  if (Locked.locked) {
    std::snprintf(Pending.temporary.data(), Pending.temporary.size(), "%s", LockedTemporaryName);
    (void)unlinkat(Locked.directory, LockedTemporaryName, 0);
  } else {
    std::snprintf(Pending.temporary.data(), Pending.temporary.size(), ".hourplot-%ld", static_cast<long>(getpid()));
    if (std::string_view(Pending.temporary.data()) == Pending.target.data()) return AccessDenied;
  }
  if (int fault = InjectedFault("create text file")) return DosErrorFor(fault, IoStep::Open, true);
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (int signalNumber : StopSignals) sigaddset(&stops, signalNumber);
  sigprocmask(SIG_BLOCK, &stops, &before);
  CatchStopSignals();
  handle =
      openat(Locked.directory, Pending.temporary.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int createError = errno;
  if (handle >= 0) {
    Pending.handle = handle;
    Pending.pending = true;
    SignalDirectory = Locked.directory;
    TemporaryExists = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return handle < 0 ? DosErrorFor(createError, IoStep::Open, true) : NoError;
}

// The board's owner and group stay where the process may set them: root
// may set both, anyone else at most a group of its own. Where it may not,
// the bulletin becomes the running user's. The permission bits are the old
// bulletin's, without setuid, setgid and sticky; a new one gets the usual
// ones for a created file.
DosError SetOwnerAndMode(int handle, const struct stat& existing, bool replacing) {
  if (replacing && fchown(handle, existing.st_uid, existing.st_gid) != 0) {
    if (errno != EPERM) return DosErrorFor(errno, IoStep::SetMode);
    if (fchown(handle, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM)
      return DosErrorFor(errno, IoStep::SetMode);
  }
  if (int fault = InjectedFault("set file mode")) return DosErrorFor(fault, IoStep::SetMode);
  if (fchmod(handle, replacing ? existing.st_mode & 0777 : DefaultCreateMode()) != 0)
    return DosErrorFor(errno, IoStep::SetMode);
  return NoError;
}

}  // namespace

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.handle = -1;
  struct stat existing {};
  bool replacing = false;
  {
    HostName place;
    if (DosError error = FindTarget(name, place, existing, replacing); error.Failed()) return error;
  }
  if (DosError error = CheckReplaceable(existing, replacing); error.Failed()) return error;
  int handle = -1;
  if (DosError error = CreateTemporary(handle); error.Failed()) return error;
  file.value = static_cast<std::uintptr_t>(handle);
  file.open = true;
  return SetOwnerAndMode(handle, existing, replacing);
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
  int renameFault = InjectedFault("rename text file");
  if (renameFault == 0 &&
      renameat(Locked.directory, Pending.temporary.data(), Locked.directory, Pending.target.data()) != 0)
    renameFault = errno;
  if (renameFault != 0) {
    // A directory removed meanwhile has no links left; else the temporary
    // file went, and the bulletin with it.
    struct stat directory {};
    const bool stands = fstat(Locked.directory, &directory) == 0 && directory.st_nlink > 0;
    return DosErrorFor(renameFault, IoStep::Rename, stands);
  }
  TemporaryExists = 0;
  Pending.pending = false;
  RenameUnsynced = true;
  if (++Installed == 1) return NoError;
  return SyncDirectory();
}

void DiscardReplacement() {
  if (Pending.pending) {
    if (Pending.handle >= 0) close(Pending.handle);
    Pending.handle = -1;
    unlinkat(Locked.directory, Pending.temporary.data(), 0);
    TemporaryExists = 0;
    Pending.pending = false;
  }
  // The bulletin put in place before the failure stays, durably.
  if (RenameUnsynced) (void)SyncDirectory();
}
