// The lock is a file in the directory itself, HOURPLOT.LCK, opened without
// sharing and deleted on close: the system closes it when the process ends,
// however it ends, so a killed run holds nobody up and leaves no lock
// behind; and every run that reaches the directory, by any path and from
// any machine of a network, meets the same file. Only a machine that goes
// down mid-run leaves it, and the next run takes it over, read-only too
// (restored from a backup, or an attrib +r *.*). A directory of its name
// holds every run up: it is refused with a line that names it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dos/host.h"
#include "dos/short_string.h"
#include "dos/win32/directory_lock.h"
#include "dos/win32/errors.h"
#include "dos/win32/temporary.h"

namespace {

// A run takes milliseconds; one that holds the lock this long has hung,
// and this run gives up rather than queue up behind it night after night.
constexpr int LockPatienceSeconds = 30;
constexpr DWORD LockPauseMilliseconds = 20;

struct DirectoryLock {
  HostName directory{};
  HANDLE handle = INVALID_HANDLE_VALUE;
};
DirectoryLock Held;

constexpr DWORD AccessDeniedError = 5;

// A lock file that cannot be opened for writing: a read-only one loses the
// attribute (true, to try again); a directory is named on the console.
bool TakeOverLockFile(const HostName& lock) {
  const DWORD attributes = GetFileAttributesA(lock.data());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ShortString<255> line(" ");
    line.Append(lock.data());
    line.Append(" is a directory, not a lock file\r\n");
    (void)WriteStandardOutput(line.View());
    return false;
  }
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         SetFileAttributesA(lock.data(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

bool SameDirectory(std::string_view directory) {
  return Held.handle != INVALID_HANDLE_VALUE && directory == std::string_view(Held.directory.data());
}

// Only the lock's holder may: no other run is writing one of them now.
void RemoveStaleTemporaries(std::string_view directory) {
  HostName pattern;
  JoinName(directory, "~HP*.TMP", pattern);
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.data(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsTemporaryName(found.cFileName)) continue;
    HostName stale;
    JoinName(directory, found.cFileName, stale);
    (void)DeleteFileA(stale.data());  // one still held elsewhere stays
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

DosError LockDirectory(const DosName& bulletin) {
  const std::string_view directory = DirectoryOf(bulletin.View());
  if (SameDirectory(directory)) return NoError;
  UnlockDirectory();
  HostName lock;
  JoinName(directory, LockFileName, lock);
  const int attempts = LockPatienceSeconds * 1000 / static_cast<int>(LockPauseMilliseconds);
  for (int attempt = 0;; ++attempt) {
    HANDLE opened = CreateFileA(lock.data(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
      Held.handle = opened;
      JoinName(directory, "", Held.directory);
      break;
    }
    const DWORD error = GetLastError();
    if (error == AccessDeniedError && attempt == 0 && TakeOverLockFile(lock)) continue;
    if (error != SharingViolationError && error != LockViolationError) return DosOpenErrorFor(error, bulletin);
    if (attempt == attempts) return AccessDenied;
    Sleep(LockPauseMilliseconds);
  }
  RemoveStaleTemporaries(directory);
  return NoError;
}

void UnlockDirectory() {
  if (Held.handle != INVALID_HANDLE_VALUE) CloseHandle(Held.handle);
  Held.handle = INVALID_HANDLE_VALUE;
}
