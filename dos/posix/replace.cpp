// Bulletins on Linux: written to a temporary file in the bulletin's own
// directory, synced, then renamed over the old one and the directory
// synced, so a bulletin is always last night's or the new one, whole.
//
// Runs that write into one directory take turns: the first replacement
// locks the directory until the process ends, so the plain and the colour
// bulletin there always come from one run. A stop by SIGTERM, SIGINT,
// SIGHUP or SIGQUIT removes the pending temporary file before it stops.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"

namespace {

// The one replacement that may be pending, so the error stop and the stop
// signals can clean up.
struct Replacement {
  HostPath target;  // the bulletin, or the file its symbolic link names
  HostPath temporary;
  int handle = -1;
  bool pending = false;
};
Replacement Pending;
// What the signal handler reads: set only while temporary names a file
// this run created and has not yet renamed or removed.
volatile sig_atomic_t TemporaryExists = 0;

// The directory that receives the replacements, open for the rest of the
// run: it carries the lock, and its sync makes a rename last. The handle is
// -1 when the directory cannot be opened for reading (mode 0333, say):
// then the run neither locks nor syncs it.
struct ReplacementDirectory {
  HostPath path;
  int handle = -1;
  bool known = false;
};
ReplacementDirectory Directory;

constexpr std::array<int, 4> StopSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};
bool StopSignalsCaught = false;

// Only async-signal-safe calls: unlink of a path built beforehand, then
// the signal again, now with its default action (SA_RESETHAND), which
// takes effect as soon as the handler returns.
void RemoveTemporaryAndStop(int signalNumber) {
  if (TemporaryExists != 0) unlink(Pending.temporary.text.data());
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

// The file a bulletin's name stands for: the name itself, or the end of
// its chain of symbolic links, so that a link stays a link and the file it
// names gets the new bulletin (created, for a dangling link). A link is
// followed only when it belongs to the running user, to root, or to the
// owner of what it leads to (for a dangling link, of the directory the file
// would be created in): the board's user cannot point a run as root at
// somebody else's file.
DosError FollowLinks(const HostPath& name, HostPath& target, struct stat& info, bool& exists) {
  constexpr int MaxLinks = 40;  // what Linux follows before ELOOP
  target = name;
  bool foreign = false;
  uid_t foreignOwner = 0;
  for (int hop = 0;; ++hop) {
    if (lstat(target.text.data(), &info) != 0) {
      if (errno != ENOENT) return DosErrorFor(errno, IoStep::Open, target.text.data());
      exists = false;
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      break;
    }
    if (hop == MaxLinks) return PathNotFound;
    if (info.st_uid != geteuid() && info.st_uid != 0) {
      if (foreign && info.st_uid != foreignOwner) return AccessDenied;
      foreign = true;
      foreignOwner = info.st_uid;
    }
    std::array<char, 4096> link{};
    ssize_t length = readlink(target.text.data(), link.data(), link.size());
    if (length < 0) return DosErrorFor(errno, IoStep::Open, target.text.data());
    if (length == 0 || static_cast<std::size_t>(length) == link.size()) return PathNotFound;
    const std::string_view text(link.data(), static_cast<std::size_t>(length));
    HostPath next;
    if (text[0] == '/') {
      if (!next.Assign(text)) return PathNotFound;
    } else if (!HostDirectoryOf(target.View(), next) || !next.Append("/") || !next.Append(text)) {
      return PathNotFound;
    }
    target = next;
  }
  if (!foreign) return NoError;
  uid_t owner = info.st_uid;
  if (!exists) {
    HostPath directory;
    struct stat directoryInfo {};
    // A missing directory is reported by the creation itself.
    if (!HostDirectoryOf(target.View(), directory) || stat(directory.text.data(), &directoryInfo) != 0) return NoError;
    owner = directoryInfo.st_uid;
  }
  return owner == foreignOwner ? NoError : AccessDenied;
}

// Waits for any other run that holds the directory, up to LockPatience:
// a run takes milliseconds, so one that holds it longer has hung or been
// stopped, and this run gives up with access denied (as DOS does for a file
// another program holds) rather than queue up behind it night after night.
// Where it cannot be locked (not readable, or a file system without flock)
// the run goes on unlocked: the lock only orders runs, each run is safe by
// itself.
int LockPatienceSeconds() {
#ifdef HOURPLOT_TESTING
  if (const char* seconds = std::getenv("HOURPLOT_LOCK_SECONDS")) return std::atoi(seconds);
#endif
  return 30;
}

DosError LockDirectory(const HostPath& directory) {
  if (Directory.handle >= 0) close(Directory.handle);
  Directory.path = directory;
  Directory.known = true;
  Directory.handle = open(directory.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Directory.handle < 0) return NoError;
  const timespec pause{0, 20000000L};  // 20 ms
  const int patience = LockPatienceSeconds() * 50;
  for (int waited = 0; flock(Directory.handle, LOCK_EX | LOCK_NB) != 0;) {
    if (errno != EWOULDBLOCK && errno != EINTR) return NoError;
    if (errno == EWOULDBLOCK && ++waited > patience) return AccessDenied;
    nanosleep(&pause, nullptr);
  }
  return NoError;
}

// A failed sync is a write that did not reach the disk; a file system that
// cannot sync a directory at all is no failure, the rename stands.
DosError SyncDirectory() {
  if (Directory.handle < 0) return NoError;
  if (InjectedFault("sync directory") != 0) return DiskWriteError;
  if (fsync(Directory.handle) != 0 && errno != EINVAL && errno != EROFS) return DiskWriteError;
  return NoError;
}

}  // namespace

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.handle = -1;
  HostPath bulletin;
  if (DosError error = ResolveDosName(name, bulletin); error.Failed()) return error;
  struct stat existing {};
  bool replacing = false;
  HostPath directory;
  // The bulletin's own directory is the one to lock unless a link leads
  // elsewhere; what stands there is looked at once the lock is held, since
  // the run that held it may have changed it.
  if (!Directory.known) {
    if (!HostDirectoryOf(bulletin.View(), directory)) return PathNotFound;
    if (DosError error = LockDirectory(directory); error.Failed()) return error;
  }
  for (int look = 0; look < 3; ++look) {
    if (DosError error = FollowLinks(bulletin, Pending.target, existing, replacing); error.Failed()) return error;
    if (!HostDirectoryOf(Pending.target.View(), directory)) return PathNotFound;
    if (Directory.known && Directory.path.View() == directory.View()) break;
    if (DosError error = LockDirectory(directory); error.Failed()) return error;
  }
  // Only a regular file is replaced, and only one the running user may
  // write: as on DOS, creating over a read-only file is access denied, and
  // so it is for a file with no write permission at all, even for root.
  if (replacing && !S_ISREG(existing.st_mode)) return AccessDenied;
  if (replacing && (existing.st_mode & 0222) == 0) return AccessDenied;
  if (replacing && faccessat(AT_FDCWD, Pending.target.text.data(), W_OK, AT_EACCESS) != 0)
    return DosErrorFor(errno, IoStep::Open, Pending.target.text.data());
  // The permission bits of the bulletin being replaced, without setuid,
  // setgid and sticky; a new one gets the usual ones for a created file.
  const mode_t mode = replacing ? existing.st_mode & 0777 : DefaultCreateMode();
  if (!Pending.temporary.Assign(directory.View()) || !Pending.temporary.Append("/.hourplot-XXXXXX"))
    return PathNotFound;
  if (int fault = InjectedFault("create text file"))
    return DosErrorFor(fault, IoStep::Open, Pending.temporary.text.data());

  // The stop signals wait while the file comes into being, so that the
  // handler knows of every temporary file there is.
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (int signalNumber : StopSignals) sigaddset(&stops, signalNumber);
  sigprocmask(SIG_BLOCK, &stops, &before);
  CatchStopSignals();
  int handle = mkostemp(Pending.temporary.text.data(), O_CLOEXEC);  // O_EXCL: follows no link
  const int createError = errno;
  if (handle >= 0) {
    Pending.handle = handle;
    Pending.pending = true;
    TemporaryExists = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (handle < 0) return DosErrorFor(createError, IoStep::Open, Pending.temporary.text.data());
  file.value = static_cast<std::uintptr_t>(handle);
  file.open = true;

  if (replacing) {
    // The board's owner and group stay where the process may set them:
    // root may set both, anyone else at most a group of its own. Where it
    // may not, the bulletin becomes the running user's.
    if (fchown(handle, existing.st_uid, existing.st_gid) != 0) {
      if (errno != EPERM) return DosErrorFor(errno, IoStep::SetMode);
      if (fchown(handle, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM)
        return DosErrorFor(errno, IoStep::SetMode);
    }
  }
  if (int fault = InjectedFault("set file mode")) return DosErrorFor(fault, IoStep::SetMode);
  if (fchmod(handle, mode) != 0) return DosErrorFor(errno, IoStep::SetMode);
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
  const char* temporary = Pending.temporary.text.data();
  if (int renameFault = InjectedFault("rename text file")) return DosErrorFor(renameFault, IoStep::Rename, temporary);
  if (rename(temporary, Pending.target.text.data()) != 0) return DosErrorFor(errno, IoStep::Rename, temporary);
  TemporaryExists = 0;
  Pending.pending = false;
  return SyncDirectory();
}

void DiscardReplacement() {
  if (!Pending.pending) return;
  if (Pending.handle >= 0) close(Pending.handle);
  Pending.handle = -1;
  unlink(Pending.temporary.text.data());
  TemporaryExists = 0;
  Pending.pending = false;
}

// Every name the checks of the DOS layer let through can be created here.
DosError CheckReplacementName(const DosName&) { return NoError; }
