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
// there always come from one run. Each run that holds the lock gives the
// file the owner, group and mode the directory's writers have now, and
// one that others could open is replaced by a fresh file first. Under the
// lock the temporary file has one fixed name, so whatever a killed run
// left under it is removed by the next, where the user the bulletin is
// written for could remove it. A stop by SIGTERM, SIGINT, SIGHUP or
// SIGQUIT removes the pending temporary file before it stops.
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
#include <sys/vfs.h>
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
  uid_t writtenFor = 0;  // the running user, or the owner of the foreign link that led there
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
  struct stat info {};      // the directory's, when it was locked
  struct stat lockInfo {};  // the lock file's, when it was opened
  int source = -1;          // the lookup's own handle of it (kept for the run), or -1
  unsigned forgotten = 0;   // ResolvedNamesForgotten() when source was taken
  bool locked = false;      // false on a file system without such locks
};
LockedDirectory Locked;

// The first rename of a run leaves its directory sync to the second (or to
// the stop, when the second fails): one sync makes both last.
int Installed = 0;
bool RenameUnsynced = false;

// On vfat a rename moves the file's place in the directory only in its
// inode, written back up to 30 s later, and the directory's sync does not
// write it: the renamed file's own sync does. And last night's clusters go
// free in the FAT once its last handle closes, so the next sync of any file
// could write that FAT before the slot names the new clusters. So, but
// where the directory names the moved file by its inode and its sync makes
// the rename last, last night's file is held open across the rename and
// the bulletin synced at once, before it is let go: a cut leaves at worst
// lost clusters, which fsck reclaims, never a name on free clusters.
bool DirectorySyncKeepsRenames(int directory) {
#ifdef HOURPLOT_TESTING
  if (std::getenv("HOURPLOT_SYNC_RENAMED") != nullptr) return false;  // as on vfat
#endif
  struct statfs info {};
  if (fstatfs(directory, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs: nothing lasts there anyway
      return true;
    default:
      return false;
  }
}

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

// The running user, asked once.
uid_t RunningUser() {
  static uid_t user = 0;
  static bool known = false;
  if (!known) {
    user = geteuid();
    known = true;
  }
  return user;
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

// Who may write the directory, as the lock file's mode should say: those
// its write bits let write it; in a sticky directory its owner alone (and
// root), since there the others may not rename or remove each other's
// files.
bool Sticky(const struct stat& directory) { return (directory.st_mode & S_ISVTX) != 0; }

mode_t LockMode(const struct stat& directory) {
  const mode_t writers = Sticky(directory) ? S_IWUSR : directory.st_mode & 0222;
  return writers | writers << 1U;
}

// Whether somebody who may not write the directory could open the lock
// file for writing, and so hold the lock while no run can: its owner (who
// may change its mode), its group, or anyone.
bool OpenToOthers(const struct stat& lock, const struct stat& directory) {
  const bool everyone = !Sticky(directory) && (directory.st_mode & S_IWOTH) != 0;
  const bool group = !Sticky(directory) && (directory.st_mode & S_IWGRP) != 0 && lock.st_gid == directory.st_gid;
  const bool ownerWrites = lock.st_uid == directory.st_uid || lock.st_uid == RunningUser() || lock.st_uid == 0;
  if (!everyone && !ownerWrites && !group) return true;
  if ((lock.st_mode & S_IWGRP) != 0 && !everyone && !group) return true;
  return (lock.st_mode & S_IWOTH) != 0 && !everyone;
}

// Best effort, said on standard error: the lock still serves this run.
void NoteLockFileKept(const char* what) {
  WriteStandardError(" note: .hourplot.lock keeps its ");
  WriteStandardError(what);
  WriteStandardError(", which this user may not change\r\n");
}

// The lock file's owner, group and mode become the directory's writers'
// now: the owner where the run may give it, else the group alone.
void MatchLockFile(int file, const struct stat& lock) {
  const struct stat& directory = Locked.info;
  if (lock.st_uid != directory.st_uid || lock.st_gid != directory.st_gid) {
    if (fchown(file, directory.st_uid, directory.st_gid) != 0 &&
        (lock.st_gid == directory.st_gid || fchown(file, static_cast<uid_t>(-1), directory.st_gid) != 0))
      if (lock.st_gid != directory.st_gid) NoteLockFileKept("group");
  }
  if ((lock.st_mode & 07777) != LockMode(directory) && fchmod(file, LockMode(directory)) != 0) NoteLockFileKept("mode");
}

// A lock file that is not a regular file, or one the run may not open, is
// access denied, never a failed write.
DosError LockFileError(int error) { return error == EMFILE || error == ENFILE ? TooManyOpenFiles : AccessDenied; }

// A fresh lock file, already locked and given its owner and mode, put in
// place of one that others could open: whoever holds the old one holds
// nothing any more. Its name before the rename is the process's own.
DosError ReplaceLockFile(int& file, bool& locked) {
  std::array<char, 32> fresh{};
  std::snprintf(fresh.data(), fresh.size(), ".hourplot-lock-%ld", static_cast<long>(getpid()));
  const int made = openat(Locked.directory, fresh.data(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made < 0) return LockFileError(errno);
  struct stat info {};
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fstat(made, &info) == 0) MatchLockFile(made, info);
  locked = fcntl(made, F_OFD_SETLK, &lock) == 0;
  if ((!locked && errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP) ||
      renameat(Locked.directory, fresh.data(), Locked.directory, LockFileName) != 0) {
    const int error = errno;
    (void)unlinkat(Locked.directory, fresh.data(), 0);
    close(made);
    return LockFileError(error);
  }
  if (file >= 0) close(file);
  file = made;
  Locked.lockInfo = info;
  return NoError;
}

// The lock file, made by whichever run comes first. One found there that
// others could open is replaced; one found fine is only opened, and is
// given the owner and mode the directory asks for now once it is held.
DosError OpenLockFile(bool& fresh, bool& locked) {
  fresh = false;
  locked = false;
  const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int file = openat(Locked.directory, LockFileName, flags);
  // Two runs of the first night may both find none: the one that does not
  // make it opens the other's.
  for (int tries = 0; file < 0 && errno == ENOENT && tries < 3; ++tries) {
    file = openat(Locked.directory, LockFileName, flags | O_CREAT | O_EXCL, 0600);
    if (file < 0 && errno == EEXIST) file = openat(Locked.directory, LockFileName, flags);
  }
  struct stat info {};
  if (file < 0) {
    // One the run may not open may still be replaced, if it is a file that
    // others could open.
    const int openError = errno;
    if (openError != EACCES || fstatat(Locked.directory, LockFileName, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || !OpenToOthers(info, Locked.info))
      return LockFileError(openError);
    fresh = true;
    if (DosError error = ReplaceLockFile(file, locked); error.Failed()) return error;
  } else if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    return AccessDenied;
  } else {
    Locked.lockInfo = info;
    // Where it cannot be replaced (another's file in a sticky directory)
    // it still serves, as it did.
    fresh = OpenToOthers(info, Locked.info) && !ReplaceLockFile(file, locked).Failed();
  }
  Locked.lockFile = file;
  return NoError;
}

// Whether the lock file's name still stands for the file locked: another
// run may have replaced it while this one waited.
bool LockFileStands() {
  struct stat named {};
  return fstatat(Locked.directory, LockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == Locked.lockInfo.st_dev && named.st_ino == Locked.lockInfo.st_ino;
}

DosError TakeLock();

// The directory's handle becomes the run's, and its lock is taken.
DosError LockDirectory(int directory, const struct stat& info, int source) {
  if (Locked.directory >= 0) {
    if (RenameUnsynced)
      if (DosError error = SyncDirectory(); error.Failed()) return error;
    close(Locked.directory);
    if (Locked.lockFile >= 0) close(Locked.lockFile);
  }
  Locked = LockedDirectory{};
  Locked.directory = directory;
  Locked.info = info;
  Locked.source = source;
  Locked.forgotten = ResolvedNamesForgotten();
  DosError error = TakeLock();
  if (error.Failed()) {
    // Nothing is written there: a later replacement looks again.
    close(Locked.directory);
    if (Locked.lockFile >= 0) close(Locked.lockFile);
    Locked = LockedDirectory{};
  }
  return error;
}

// Waits for the lock on the lock file, up to the patience; waited counts
// the pauses of all tries. unlocked: the file system has no such locks.
DosError WaitForLock(int& waited, bool& unlocked) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const timespec pause{0, 20000000L};  // 20 ms
  const int patience = LockPatienceSeconds() * 50;
  unlocked = false;
  while (fcntl(Locked.lockFile, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
      unlocked = true;
      return NoError;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EACCES) return DosErrorFor(errno, IoStep::Open, true);
    if (errno != EINTR && ++waited > patience) return AccessDenied;
    nanosleep(&pause, nullptr);
  }
  return NoError;
}

// An open-file-description write lock: released when the process ends,
// however it ends, and held only through a handle open for writing. Held,
// it counts only while the lock file's name still stands for that file.
DosError TakeLock() {
  int waited = 0;
  for (int replaced = 0; replaced < 3; ++replaced) {
    bool fresh = false;
    bool locked = false;
    if (DosError error = OpenLockFile(fresh, locked); error.Failed()) return error;
    if (fresh && !locked) return NoError;  // the run goes on unlocked
    bool unlocked = false;
    if (!fresh)
      if (DosError error = WaitForLock(waited, unlocked); error.Failed() || unlocked) return error;
    if (LockFileStands()) {
      Locked.locked = true;
      if (!fresh) MatchLockFile(Locked.lockFile, Locked.lockInfo);
      return NoError;
    }
    close(Locked.lockFile);
    Locked.lockFile = -1;
  }
  return AccessDenied;  // replaced again each time it is taken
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
    Pending.writtenFor = place.foreign ? place.foreignOwner : RunningUser();
    // The lookup's own handle of the locked directory is that directory.
    const int source = place.owned ? -1 : place.directory;
    struct stat directory {};
    const bool known =
        Locked.directory >= 0 && source >= 0 && source == Locked.source && Locked.forgotten == ResolvedNamesForgotten();
    if (!known && fstat(place.directory, &directory) != 0) return DosErrorFor(errno, IoStep::Open);
    if (known ||
        (Locked.directory >= 0 && directory.st_dev == Locked.info.st_dev && directory.st_ino == Locked.info.st_ino)) {
      std::memcpy(Pending.target.data(), place.name.data(), place.name.size());
      return NoError;
    }
    const int handle = place.TakeDirectory();
    if (handle < 0) return DosErrorFor(errno, IoStep::Open);
    if (DosError error = LockDirectory(handle, directory, source); error.Failed()) return error;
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
  // Root may write whatever has a write bit: the bits are all it asks.
  if (RunningUser() != 0 &&
      faccessat(Locked.directory, Pending.target.data(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    return DosErrorFor(errno, IoStep::Open, true);
  return NoError;
}

// What a killed run left under the temporary file's fixed name goes, but
// only where the user the bulletin is written for could remove it: in a
// sticky directory, a file of theirs or in a directory of theirs. Whatever
// cannot go (a directory, another user's file there) is access denied.
DosError RemoveLeftover() {
  struct stat leftover {};
  if (fstatat(Locked.directory, LockedTemporaryName, &leftover, AT_SYMLINK_NOFOLLOW) != 0) return NoError;
  if (!LeftoverRemovable(leftover, Locked.info, Pending.writtenFor)) return AccessDenied;
  if (unlinkat(Locked.directory, LockedTemporaryName, 0) != 0 && errno != ENOENT) return AccessDenied;
  return NoError;
}

// The temporary file, made with O_EXCL (it follows no link) while the stop
// signals wait, so that the handler knows of every temporary file there is.
// Under the lock its name is fixed; without a lock the name is the
// process's own. mode is what the creation asks for, less the umask.
DosError CreateTemporary(int& handle, mode_t mode) {
  if (Locked.locked) {
    std::snprintf(Pending.temporary.data(), Pending.temporary.size(), "%s", LockedTemporaryName);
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
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  handle = openat(Locked.directory, Pending.temporary.data(), flags, mode);
  int createError = errno;
  DosError leftover = NoError;
  if (handle < 0 && createError == EEXIST && Locked.locked) {
    leftover = RemoveLeftover();
    if (!leftover.Failed()) handle = openat(Locked.directory, Pending.temporary.data(), flags, mode);
    createError = errno;
  }
  if (handle >= 0) {
    Pending.handle = handle;
    SignalDirectory = Locked.directory;
    TemporaryExists = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (leftover.Failed()) return leftover;
  if (handle < 0 && createError == EEXIST) return AccessDenied;  // something came back under the name
  return handle < 0 ? DosErrorFor(createError, IoStep::Open, true) : NoError;
}

// The board's owner and group stay where the process may set them: root
// may set both, anyone else at most a group of its own. Where it may not,
// the bulletin becomes the running user's. A new bulletin takes the
// directory's owner and group the same way, so that a first run as root
// leaves one the board's user can replace the next night. The permission
// bits are the old bulletin's, without setuid, setgid and sticky; a new
// one has what a DOS program's create gives, 0666 less the umask, from its
// creation.
DosError SetOwnerAndMode(int handle, const struct stat& existing, bool replacing) {
  // The directory's owner as it was when locked: the lock holds it since.
  const struct stat& owner = replacing ? existing : Locked.info;
  if (fchown(handle, owner.st_uid, owner.st_gid) != 0) {
    if (errno != EPERM) return DosErrorFor(errno, IoStep::SetMode);
    if (fchown(handle, static_cast<uid_t>(-1), owner.st_gid) != 0 && errno != EPERM)
      return DosErrorFor(errno, IoStep::SetMode);
  }
  if (int fault = InjectedFault("set file mode")) return DosErrorFor(fault, IoStep::SetMode);
  if (replacing && fchmod(handle, existing.st_mode & 0777) != 0) return DosErrorFor(errno, IoStep::SetMode);
  return NoError;
}

}  // namespace

bool LockFileOpenToOthers(const struct stat& lock, const struct stat& directory) {
  return OpenToOthers(lock, directory);
}

bool LeftoverRemovable(const struct stat& leftover, const struct stat& directory, uid_t writtenFor) {
  if (S_ISDIR(leftover.st_mode)) return false;
  return !Sticky(directory) || leftover.st_uid == writtenFor || directory.st_uid == writtenFor;
}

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
  // A replacement is the owner's alone until it has the old one's bits.
  if (DosError error = CreateTemporary(handle, replacing ? 0600 : 0666); error.Failed()) return error;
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
  // For the sync after the rename, where the directory's does not do.
  int kept = -1;
  int fault = 0;
  if (!DirectorySyncKeepsRenames(Locked.directory) && (kept = fcntl(handle, F_DUPFD_CLOEXEC, 0)) < 0) fault = errno;
  if (fault == 0) fault = InjectedFault("close text file");
  if (close(handle) != 0 && fault == 0) fault = errno;
  if (fault != 0) {
    if (kept >= 0) close(kept);
    return DosErrorFor(fault, IoStep::Close);
  }
  // Last night's file, held so that its clusters stay taken until the
  // bulletin's slot names the new ones (none the first night).
  const int previous =
      kept < 0 ? -1 : openat(Locked.directory, Pending.target.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int renameFault = InjectedFault("rename text file");
  if (renameFault == 0 &&
      renameat(Locked.directory, Pending.temporary.data(), Locked.directory, Pending.target.data()) != 0)
    renameFault = errno;
  if (renameFault != 0) {
    if (previous >= 0) close(previous);
    if (kept >= 0) close(kept);
    // A directory removed meanwhile has no links left; else the temporary
    // file went, and the bulletin with it.
    struct stat directory {};
    const bool stands = fstat(Locked.directory, &directory) == 0 && directory.st_nlink > 0;
    return DosErrorFor(renameFault, IoStep::Rename, stands);
  }
  TemporaryExists = 0;
  RenameUnsynced = true;
  bool synced = true;
  if (kept >= 0) {
    synced = InjectedFault("sync renamed file") == 0 && (fsync(kept) == 0 || errno == EINVAL || errno == EROFS);
    close(kept);
  }
  if (previous >= 0) close(previous);
  if (!synced) return DiskWriteError;
  if (++Installed == 1) return NoError;
  return SyncDirectory();
}

void DiscardReplacement() {
  if (TemporaryExists != 0) {
    if (Pending.handle >= 0) close(Pending.handle);
    Pending.handle = -1;
    unlinkat(Locked.directory, Pending.temporary.data(), 0);
    TemporaryExists = 0;
  }
  // The bulletin put in place before the failure stays, durably.
  if (RenameUnsynced) (void)SyncDirectory();
}

// What a replacement refuses it refuses at its creation, under the lock,
// and a killed run's temporary file goes there too.
DosError PrepareReplacement(const DosName&) { return NoError; }
